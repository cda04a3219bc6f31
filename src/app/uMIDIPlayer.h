// The playback controller and the channel split: every short message of the
// song and of live MIDI In goes to Port A or Port B by its channel and
// ChannelMask; system-exclusive data goes to Port A.
#pragma once

#include "cmpMidiInput.h"
#include "unitMidiGlobals.h"

#include <QObject>

#include <QString>

#include <array>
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
struct TDeviceNames;
struct TSettings;

enum TPlaybackState : uint8_t { pbIdle = 0, pbReady = 1, pbPlaying = 2 };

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
    // The devices, inputs and channel mask of the settings, found by name in Devices, the
    // device layer's latest listing. Only what differs from what is open is closed and
    // opened; a device not listed is closed, and opened again by a later call that lists it.
    void ApplySettings(const TSettings& Settings, const TDeviceNames& Devices);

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
    void ApplyInputs(const QStringList& Active, const QStringList& Listed);
    void ApplyPorts(const TSettings& Settings, const QStringList& Listed);
    void DeactivateInputs();

    // A port and the name of the device it has open, empty when none.
    struct TBinding {
        TMidiOutputPort* Port;
        QString Device;

        bool Keeps(const QString& Name, int Id) const;
        void Close();
        void Open(const QString& Name, int Id);
    };

    TEngine FEngine;
    std::array<QString, TMidiInput::MaxInputDevices> FOpenInputs; // the device each input slot has open; empty when closed
    TBinding FBindingA;
    TBinding FBindingB;
    TPlaybackState FState = pbIdle;
    int32_t FSongLength = 0;
    std::atomic<uint16_t> FChannelMask{0xFFFF};
    QTimer* FPositionTimer;
};
