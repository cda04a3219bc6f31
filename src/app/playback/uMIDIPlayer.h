// The playback controller and the channel split: every short message of the
// song and of live MIDI In goes to Port A or Port B by its channel and
// ChannelMask; system-exclusive data goes to Port A. On the way the split
// transposes, drops the Note Ons of muted channels and notes which channels
// played. Stopping and pausing cut what still sounds on the ports' devices,
// reverb included.
#pragma once

#include "Transposer.h"
#include "cmpMidiInput.h"
#include "unitMidiGlobals.h"

#include <QObject>

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class QTimer;
class TEngine;
class TMidiInput;
class TMidiOutputPort;
struct TDeviceNames;
struct TSettings;

enum TPlaybackState : uint8_t { pbIdle = 0, pbReady = 1, pbPlaying = 2 };

// What ApplySettings does with a port that cannot be opened: report it in a box, or only leave it closed.
enum TPortFailure : uint8_t { pfReport, pfLeaveClosed };

using TControllerEvent = std::function<void(void* Sender)>;
using TPositionEvent = std::function<void(void* Sender, int32_t Position)>;

class TPlayer : public QObject {
    Q_OBJECT
public:
    // Drives Engine, which outlives the controller.
    explicit TPlayer(TEngine& Engine);
    ~TPlayer() override;

    // Loads a song, ready to play; a file that cannot be loaded is reported in a
    // box, or only in the log when ShowBox is false.
    bool Open(const QString& FileName, bool ShowBox = true);
    void Play();
    void Pause();
    void Stop();
    void Seek(int32_t Position);
    // The devices, inputs, channel mask, sound font and sysex option of the settings,
    // devices found by name in Devices, the device layer's latest listing. Only what
    // differs from what is open is closed and opened; a device not listed is closed, and
    // opened again by a later call that lists it. A new sound font opens the built-in
    // synthesizer anew. False when a port could not be opened; a sound font that cannot
    // be loaded is reported by its file name.
    bool ApplySettings(const TSettings& Settings, const TDeviceNames& Devices, TPortFailure OnFailure = pfReport);

    // The engine driven, for those that show it (the song's data, the sequencer's position and time).
    const TEngine& Engine() const { return FEngine; }
    TPlaybackState State() const { return FState; }
    int32_t SongLength() const { return FSongLength; }
    // The loaded song's length in milliseconds at its own tempo.
    int32_t SongTime() const { return FSongTime; }
    uint16_t ChannelMask() const { return FChannelMask.load(); }
    QTimer* PositionTimer() const { return FPositionTimer; }

    // Tempo and transposition return to 100 % and 0 with each song opened,
    // unless locked; neither is stored.
    static constexpr int32_t MinTempoPercent = 25, MaxTempoPercent = 200;
    int32_t TempoPercent() const;
    void SetTempoPercent(int32_t Value);
    int Transpose() const { return FTransposer.Semitones(); }
    void SetTranspose(int Semitones);
    void SetAdjustmentsLocked(bool Value) { FAdjustmentsLocked = Value; }

    // Silences both ports: every note they hold, and the channel mode resets on all channels.
    void Panic();
    // A muted channel's sounding notes end and its Note Ons are dropped; its
    // other messages still pass, so that its controllers stay right.
    uint16_t MutedChannels() const { return FMuted.load(std::memory_order_relaxed); }
    void SetChannelMuted(TChannel Channel, bool Muted);
    // The channels that had a Note On since the last call, one bit each.
    uint16_t TakeChannelActivity() { return FActivity.exchange(0, std::memory_order_relaxed); }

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

signals:
    // The tempo or the transposition changed.
    void AdjustmentsChanged();

private:
    TMidiOutputPort* PortOf(TChannel Channel) const;
    void Unload();
    void SilenceDevices();
    void UseSoundFont(const QString& Path);
    void ApplyInputs(const QStringList& Active, const QStringList& Listed);
    bool ApplyPorts(const TSettings& Settings, const QStringList& Listed, TPortFailure OnFailure);
    void DeactivateInputs();

    // A port and the name of the device it has open, empty when none.
    struct TBinding {
        TMidiOutputPort* Port;
        QString Device;

        bool Keeps(const QString& Name, int Id) const;
        void Close();
        void Open(const QString& Name, int Id);
    };

    TEngine& FEngine;
    std::array<QString, TMidiInput::MaxInputDevices> FOpenInputs; // the device each input slot has open; empty when closed
    TBinding FBindingA;
    TBinding FBindingB;
    TPlaybackState FState = pbIdle;
    int32_t FSongLength = 0;
    int32_t FSongTime = 0;
    std::atomic<uint16_t> FChannelMask{0xFFFF};
    TTransposer FTransposer;
    bool FAdjustmentsLocked = false;
    std::atomic<uint16_t> FMuted{0};
    std::atomic<uint16_t> FActivity{0};
    QTimer* FPositionTimer;
};
