// The playback controller and the channel split: every short message of the
// song and of live MIDI In goes to Port A or Port B by its channel and
// ChannelMask; system-exclusive data goes to Port A. Stopping and pausing cut
// what still sounds on the ports' devices, reverb included.
#pragma once

#include "unitMidiGlobals.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>

class QTimer;
class TMidiData;
class TMidiInput;
class TMidiOutputPort;
class TMidiPlayer;
class TTrackOutputs;
class TVirtualMIDIPort;
struct TSettings;

enum TPlaybackState : uint8_t { pbIdle = 0, pbReady = 1, pbPlaying = 2 };

// What ApplySettings does with a port that cannot be opened: report it in a box, or only leave it closed.
enum TPortFailure : uint8_t { pfReport, pfLeaveClosed };

using TControllerEvent = std::function<void(void* Sender)>;
using TPositionEvent = std::function<void(void* Sender, int32_t Position)>;

// The engine objects the controller drives; their owner outlives the controller.
struct TEngine {
    TMidiInput* Input;
    TMidiOutputPort* PortA;
    TMidiOutputPort* PortB;
    TMidiData* Data;
    TTrackOutputs* TrackOutputs;
    TMidiPlayer* Sequencer;
    TVirtualMIDIPort* VirtualPort;
};

class TPlayer : public QObject {
    Q_OBJECT
public:
    explicit TPlayer(const TEngine& Engine);
    ~TPlayer() override;

    // Loads a song, ready to play; a file that cannot be loaded is reported in a
    // box, or only in the log when ShowBox is false.
    bool Open(const QString& FileName, bool ShowBox = true);
    void Play();
    void Pause();
    void Stop();
    void Seek(int32_t Position);
    // The devices, inputs, channel mask, sound font and sysex option of the
    // settings; false when a port could not be opened. A new sound font opens the
    // built-in synthesizer anew. One that cannot be loaded is reported by its file name.
    bool ApplySettings(const TSettings& Settings, TPortFailure OnFailure = pfReport);

    TPlaybackState State() const { return FState; }
    int32_t SongLength() const { return FSongLength; }
    uint16_t ChannelMask() const { return FChannelMask.load(); }
    QTimer* PositionTimer() const { return FPositionTimer; }

    // The split; run on the sequencer's timer thread, the input thread and the main thread.
    void RouteShortMessage(void* Sender, const TEventData& Data);
    void RouteSysex(void* Sender, const uint8_t* Data, int32_t Length);
    void InputStepData(const TEventData& Data);
    void InputSysexData(const uint8_t* Data, uint16_t Length);

    void TimerTick();

    TControllerEvent OnPlay;
    TControllerEvent OnPause;
    TControllerEvent OnStop;
    TPositionEvent OnPosition;

private:
    void Unload();
    void SilenceDevices();
    void UseSoundFont(const QString& Path);
    void BindPort(TMidiOutputPort* Port, int Device);
    void DeactivateInputs();

    TEngine FEngine;
    int FSynthDevice; // the built-in synthesizer's output id; -1 when it is not listed
    int FInputCount = 0; // input devices the settings named
    TPlaybackState FState = pbIdle;
    int32_t FSongLength = 0;
    std::atomic<uint16_t> FChannelMask{0xFFFF};
    QTimer* FPositionTimer;
};
