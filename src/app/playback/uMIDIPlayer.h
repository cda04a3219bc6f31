// The playback controller: the state of the song (idle, ready, playing), the
// devices bound to the ports and inputs by the settings, and the channel split
// that the song and live MIDI In play through. Stopping and pausing cut what
// still sounds on the ports' devices, reverb included. Failures come back as
// values for the caller to show.
#pragma once

#include "ChannelSplit.h"
#include "cmpMidiInput.h"
#include "playback/PlayerError.h"
#include "playback/SongMemory.h"

#include <QObject>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTimer;
class TEngine;
class TMidiInput;
class TMidiOutputPort;
struct TDeviceNames;
struct TSettings;

enum TPlaybackState : uint8_t { pbIdle = 0, pbReady = 1, pbPlaying = 2 };

using TControllerEvent = std::function<void(void* Sender)>;
using TPositionEvent = std::function<void(void* Sender, int32_t Position)>;

class TPlayer : public QObject {
    Q_OBJECT
public:
    // Drives Engine, which outlives the controller.
    explicit TPlayer(TEngine& Engine);
    ~TPlayer() override;

    // Loads a song, ready to play, with what its playlist entry remembers: the tempo,
    // transposition and muted channels unless they are locked, and the A and B marks.
    TOpenResult Open(const QString& FileName, const TSongMemory& Memory = {});
    // How the song plays now, for its entry to remember.
    TSongMemory Memory() const;
    // The error when the sequencer cannot start. A song started from its beginning
    // is counted in first when the settings ask for it.
    std::optional<TPlayerError> Play();
    void Pause();
    void Stop();
    // Every note off and the controllers reset on both ports, and the devices' ringing cut as Stop cuts it.
    void Panic();
    void Seek(int32_t Position);
    // The devices, inputs, channel mask, sound font and sysex option of the settings,
    // devices found by name in Devices, the device layer's latest listing. Only what
    // differs from what is open is closed and opened; a device not listed is closed, and
    // opened again by a later call that lists it. A new sound font opens the built-in
    // synthesizer anew. Returns what failed, empty when every port opened: the
    // built-in synthesizer (why, and what to do), then the other devices; and
    // reports the ports' states.
    TPlayerErrors ApplySettings(const TSettings& Settings, const TDeviceNames& Devices);
    // Each port's device as the last ApplySettings left it.
    TPortStates PortStates() const;
    // Some channel reaches an open device: Port A takes the channels of the mask, Port B the others.
    bool CanSound() const;

    // The engine driven, for those that show it (the song's data, the sequencer's position and time).
    const TEngine& Engine() const { return FEngine; }
    TPlaybackState State() const { return FState; }
    int32_t SongLength() const { return FSongLength; }
    // The loaded song's length in milliseconds at its own tempo.
    int64_t SongTime() const { return FSongTime; }
    QTimer* PositionTimer() const { return FPositionTimer; }

    // Tempo, transposition and the muted channels come with each song opened, as its
    // entry remembers them (100 %, 0 and none for a new one), unless locked: then
    // those in force stay.
    static constexpr int32_t MinTempoPercent = 25, MaxTempoPercent = 200;
    int32_t TempoPercent() const;
    void SetTempoPercent(int32_t Value);
    int Transpose() const { return FSplit.Transpose(); }
    void SetTranspose(int Semitones);
    uint16_t MutedChannels() const { return FSplit.MutedChannels(); }
    void SetChannelMuted(TChannel Channel, bool Muted);
    void SetMutedChannels(uint16_t Channels);
    void SetAdjustmentsLocked(bool Value) { FAdjustmentsLocked = Value; }

    // The A and B marks and the loop switch of the song loaded, as Open set them.
    // The sequencer does not loop on them here: they travel from the entry and
    // back with the rest of its memory.
    const TLoopMarks& LoopMarks() const { return FLoopMarks; }
    void SetLoopMarks(const TLoopMarks& Marks);
    // The split between Port A and Port B that the song and live input play
    // through; the settings set its channel mask.
    TChannelSplit& Split() { return FSplit; }

    // The position timer's work: a song that has reached its end stops.
    void TimerTick();
    // While OnStop runs: the song stopped because it played to its end.
    bool ReachedEnd() const { return FReachingEnd; }

    TControllerEvent OnPlay;
    TControllerEvent OnPause;
    TControllerEvent OnStop;
    TPositionEvent OnPosition;

signals:
    // The tempo, the transposition or the muted channels changed.
    void AdjustmentsChanged();
    // A seek moved the song's position.
    void PositionJumped();
    // The settings were applied to the ports.
    void PortsChanged(const TPortStates& States);
    // The song started where no channel reaches an open device; told once for each song opened.
    void PlayingSilently();

private:
    void ApplyMemory(const TSongMemory& Memory);
    void Unload();
    void SilenceDevices();
    void UseSoundFont(const QString& Path);
    void ApplyInputs(const QStringList& Active, const QStringList& Listed);
    TPlayerErrors ApplyPorts(const TSettings& Settings, const QStringList& Listed);
    void DeactivateInputs();

    // A port, the name of the device it has open (empty when none), the device
    // chosen for it and why that one is not open.
    struct TBinding {
        TMidiOutputPort* Port;
        QString Device;
        QString Chosen;
        TPortFault Fault;

        bool Keeps(const QString& Name, int Id) const;
        // Name, listed at Id, is the port's device; one not listed (-1) is missing.
        void Choose(const QString& Name, int Id);
        void Close();
        // Opens Name, listed at Id (-1: not listed, nothing to open); Fault says why it did not open.
        void Open(const QString& Name, int Id);
        TPortState State() const;
    };

    TEngine& FEngine;
    std::vector<QString> FOpenInputs; // the device open at each input id; empty when closed
    TBinding FBindingA;
    TBinding FBindingB;
    TPlaybackState FState = pbIdle;
    int32_t FSongLength = 0;
    int64_t FSongTime = 0;
    TChannelSplit FSplit;
    bool FAdjustmentsLocked = false;
    TLoopMarks FLoopMarks;
    bool FCountIn = false; // a bar of clicks before a song started from its beginning
    bool FSilenceTold = false; // the song opened has been told to play silently
    bool FReachingEnd = false;
    QTimer* FPositionTimer;
};
