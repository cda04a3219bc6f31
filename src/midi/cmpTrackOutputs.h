// The routing of a song's tracks to output ports: one entry per track, each with
// its own port and the cursor with which the iterator walks the track. A song
// may play each track on the port its port events name (SongPortId), or every
// track on the default output port.
#pragma once

#include "cmpMidiData.h"
#include "cmpMidiOutput.h"
#include "platform/Component.h"

#include <cstdint>
#include <functional>
#include <vector>

using TOnEvent = std::function<void(void* Sender, int32_t port, const TEventData& data)>;

class TTrackOutput : public TComponent {
public:
    explicit TTrackOutput(TComponent* Owner) : TComponent(Owner) {}

    TMidiTrackStream* Track = nullptr; // owned by the song
    TMidiOutputPort* Port = nullptr;   // owned by this entry
    int32_t Cursor = 0;                // the next event of Track not yet delivered
    int32_t FirstPortId = 0;           // Port's id at the track's start
};

class TTrackOutputs : public TComponent {
public:
    explicit TTrackOutputs(TComponent* Owner) : TComponent(Owner) {}
    ~TTrackOutputs() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TMidiData* MidiData() const { return FMidiData; }
    void SetMidiData(TMidiData* Value);
    int32_t DefaultOutputPort() const { return FDefaultOutputPort; }
    void SetDefaultOutputPort(int32_t Value) { FDefaultOutputPort = Value; }
    // True: each track plays on the song port its port events name (a number
    // beyond the song ports on port 0), instead of the default output port.
    // Takes effect when the outputs are next created.
    bool SongPorts() const { return FSongPorts; }
    void SetSongPorts(bool Value) { FSongPorts = Value; }
    // A port event of Entry's track, passed: with song ports, the track's
    // events from it on go to that port.
    void FollowPortEvent(TTrackOutput& Entry, int32_t Number) const;
    TOnEvent OnEvent;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TTrackOutput* Items(int32_t Index) const;

    void CreateOutputs();
    void ClearOutputs();
    void AllNotesOff();
    void ResetControllers();
    void RewindCursors();
    void SendInitialPatches();

private:
    bool FActive = false;
    TMidiData* FMidiData = nullptr;
    int32_t FDefaultOutputPort = 0;
    bool FSongPorts = false;
    std::vector<TTrackOutput*> FItems; // owned as components, in track order
};
