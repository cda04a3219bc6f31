// The playback controller: the state of the song (idle, ready, playing), the
// devices bound to the ports (Port A to Port H) and inputs by the settings, and
// the channel split that the song and live MIDI In play through: the settings'
// channel matrix, or for a song that names its tracks' ports, those ports. Stopping and pausing cut what
// still sounds on the ports' devices, reverb included. Failures come back as
// values for the caller to show.
#pragma once

#include "ChannelSplit.h"
#include "cmpMidiInput.h"
#include "playback/LoopMarks.h"
#include "playback/PlayerError.h"
#include "unitLyrics.h"
#include "playback/SongMemory.h"

#include <QObject>

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTimer;
class TEngine;
class TMidiInput;
class TMidiOutputPort;
class TSoundFontLoader;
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
    // Every note off and the controllers reset on every port, and the devices' ringing cut as Stop cuts it.
    void Panic();
    void Seek(int32_t Position);
    // Moves the position by HeardMs of playing time (back when negative), within the song.
    void SeekBy(int64_t HeardMs);
    // To the song's next marker after the position; to the marker before, or the
    // start when there is none: a marker passed less than a second ago counts
    // as the one the position is at, so that a second press goes on back.
    void SeekToNextMarker();
    void SeekToPreviousMarker();
    static constexpr int64_t MarkerGraceMs = 1000;
    // The devices, inputs, channel matrix, sound font and sysex option of the settings,
    // devices found by name in Devices, the device layer's latest listing. Only what
    // differs from what is open is closed and opened; a device not listed is closed, and
    // opened again by a later call that lists it. A new sound font opens the built-in
    // synthesizer anew. The built-in synthesizer opens once its sound font has loaded,
    // off the main thread: until then its ports tell that it is loading, and
    // SoundFontLoaded tells what its open did. Returns what failed, empty when every
    // port opened: the built-in synthesizer (why, and what to do), then the other
    // devices; and reports the ports' states.
    TPlayerErrors ApplySettings(const TSettings& Settings, const TDeviceNames& Devices);
    // The built-in synthesizer's sound font is loading.
    bool LoadingSoundFont() const;
    // Each port's device as the last ApplySettings left it, and as it stands since, for the
    // ports in use: a device lost (unplugged, its JACK server stopped) is not open while its
    // port waits for it.
    TPortStates PortStates() const;
    // Some channel reaches an open device: through the matrix, or for a song
    // that names its ports, on any port in use.
    bool CanSound() const;
    // The song loaded plays each track on the port its port events name: it
    // names two or more ports and the settings' option "Porty z utworu" is on
    // (as it was when the song was opened).
    bool SongPortsInUse() const { return FSplit.SongPorts(); }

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
    // The channels window's solo and volume (0 to 127 %): kept from song to song, not by the entries.
    uint16_t SoloedChannels() const { return FSplit.SoloedChannels(); }
    void SetChannelSoloed(TChannel Channel, bool Soloed);
    int ChannelVolume(TChannel Channel) const { return FSplit.ChannelVolume(Channel); }
    void SetChannelVolume(TChannel Channel, int Percent);
    // The master volume in percent (0 to 100): the built-in synthesizer's gain, and
    // for other devices the universal Master Volume message, sent to each port's
    // device at every change and, when it is not full, as the device opens.
    int Volume() const { return FVolume; }
    void SetVolume(int Percent);

    // The A and B marks and "Pętla" of the song loaded. Each song opened starts
    // with the loop it marks for itself as its marks (with the settings' "Pętle
    // z utworu"), or none, and "Pętla" off. Setting them keeps what the song
    // can hold (TLoop::Within) and emits LoopChanged; nothing is set while idle.
    const TLoop& Loop() const { return FLoop; }
    void SetLoop(const TLoop& Value);
    // The encoding the song's words are read in: its entry's when opened, until the
    // user chooses another (LyricsEncodingChanged). Never locked: it is the file's.
    TTextEncoding LyricsEncoding() const { return FLyricsEncoding; }
    void SetLyricsEncoding(TTextEncoding Encoding);
    // "Powtarzaj utwór": the song goes on from its start at its end, unless the
    // marks' loop plays; kept from song to song.
    bool RepeatSong() const { return FRepeatSong; }
    void SetRepeatSong(bool Value);
    // The markers of the song loaded, read when it was opened.
    const std::vector<TSongMarker>& Markers() const { return FMarkers; }

    // The split between the ports that the song and live input play through;
    // the settings set its ports in use and its channel matrix.
    TChannelSplit& Split() { return FSplit; }

    // The position timer's work: a song that has reached its end stops.
    void TimerTick();
    // Looks at the ports' devices, as the link timer does every LinkCheckMs: a device lost
    // or back changes the ports' states, and one back is sent again what its port's books hold.
    void FollowLinks();
    static constexpr int LinkCheckMs = 500;
    // While OnStop runs: the song stopped because it played to its end.
    bool ReachedEnd() const { return FReachingEnd; }

    TControllerEvent OnPlay;
    TControllerEvent OnPause;
    TControllerEvent OnStop;
    TPositionEvent OnPosition;

signals:
    // The tempo, the transposition or the muted channels changed.
    void AdjustmentsChanged();
    // The master volume changed.
    void VolumeChanged(int Percent);
    // A seek, or the loop going back to its start, moved the song's position.
    void PositionJumped();
    // The marks or "Pętla" changed, or a song was opened with its own.
    void LoopChanged();
    // The song's words are to be read in another encoding.
    void LyricsEncodingChanged();
    // The settings were applied to the ports, or a port's device was lost or came back.
    void PortsChanged(const TPortStates& States);
    // The song started where no channel reaches an open device; told once for each song opened.
    void PlayingSilently();
    // The built-in synthesizer's sound font has loaded and the ports waiting for it
    // were opened (PortsChanged has told their states): what failed, as ApplySettings returns it.
    void SoundFontLoaded(const TPlayerErrors& Failures);

private:
    void ApplyMemory(const TSongMemory& Memory);
    void Unload();
    void SilenceDevices();
    // Chooses between the song's own ports and the matrix for the song just loaded.
    void UseSongPorts();
    void UseSoundFont(const QString& Path);
    void ApplyInputs(const QStringList& Active, const QStringList& Listed);
    // For each port, whether it closes (and opens again, when in use) to take the devices Chosen.
    std::array<bool, MaxOutputPorts> PortsToReopen(const QStringList& Chosen, const QStringList& Listed) const;
    // Chosen: the device of each port in use, Port A first.
    TPlayerErrors ApplyPorts(const QStringList& Chosen, const QStringList& Listed);
    void ApplyLookAhead();
    // Port Index is open on the device of an earlier port, which is sent what goes to the device once.
    bool SharesDeviceWithEarlier(int Index) const;
    // Beyond one device period: the timer thread's late wakes on a busy machine (a step
    // that wakes later than this hands its events too late for their frames).
    static constexpr int64_t LookAheadMarginNs = 10000000;
    bool SynthCanOpen();
    void OpenWaitingPorts();
    void DeactivateInputs();
    // The marks and markers of the song just opened.
    void ReadSongMarks();
    // The sequencer loops the marks' section, or with RepeatSong the whole song.
    void ApplyLoop();

    // A port, the name of the device it has open (empty when none), the device
    // chosen for it, why that one is not open, and the open device's link at the last look.
    struct TBinding {
        TMidiOutputPort* Port = nullptr;
        QString Device;
        QString Chosen;
        TPortFault Fault;
        TDeviceLink Link;

        bool Keeps(const QString& Name, int Id) const;
        // Both are open on one device.
        bool SharesDeviceWith(const TBinding& Other) const;
        // Name, listed at Id, is the port's device; one not listed (-1) is missing.
        void Choose(const QString& Name, int Id);
        void Close();
        // Opens Name, listed at Id (-1: not listed, nothing to open); Fault says why it did not open.
        void Open(const QString& Name, int Id, int Volume);
        // Gives the open device the master volume; as it opens, a full one is what it has already.
        void ApplyVolume(int Volume, bool Opening);
        TPortState State() const;
        TDeviceLink CurrentLink() const;
        // True when the device was lost or came back since the last look; one back is sent
        // its state again, and the master Volume, when SendsState (a device both ports share is sent it once).
        bool FollowLink(bool SendsState, int Volume);
    };

    TEngine& FEngine;
    std::vector<QString> FOpenInputs; // the device open at each input id; empty when closed
    std::array<TBinding, MaxOutputPorts> FBindings;
    int FPortCount = 2; // the settings' ports in use
    int FVolume = 100;
    bool FSongPortsOption = true;
    TPlaybackState FState = pbIdle;
    int32_t FSongLength = 0;
    int64_t FSongTime = 0;
    TChannelSplit FSplit;
    bool FAdjustmentsLocked = false;
    bool FCountIn = false; // a bar of clicks before a song started from its beginning
    bool FSilenceTold = false; // the song opened has been told to play silently
    bool FSongLoops = true;    // a song's own loop becomes its marks
    bool FRepeatSong = false;
    TLoop FLoop;
    TTextEncoding FLyricsEncoding = TTextEncoding::Automatic;
    std::vector<TSongMarker> FMarkers;
    uint32_t FLoopJumpsSeen = 0; // the sequencer's jumps to the loop's start told as position jumps
    bool FReachingEnd = false;
    QTimer* FPositionTimer;
    QTimer* FLinkTimer;
    TSoundFontLoader* FSoundFont;
    QStringList FListedOutputs; // as the last ApplySettings was given them
};
