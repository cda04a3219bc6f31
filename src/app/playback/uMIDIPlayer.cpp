#include "playback/uMIDIPlayer.h"

#include "MasterVolume.h"

#include "playback/Engine.h"
#include "playback/SoundFontLoader.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "SongPorts.h"
#include "playback/SongClock.h"
#include "settings/Settings.h"
#include "support/SystemPaths.h"
#include "platform/SynthOutput.h"

#include <QMap>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

TPlayerError PortFailure(QStringList Reasons)
{
    Reasons.removeDuplicates();
    return {QStringList{"Podczas ustawiania portów MIDI wystąpił błąd:"} + Reasons, "Porty MIDI"};
}

// A device's id in the listing; -1 for none chosen, or one not listed.
int ListedId(const QStringList& Listed, const QString& Name) { return Name.isEmpty() ? -1 : static_cast<int>(Listed.indexOf(Name)); }

TPlayerError PlaybackFailure(const QString& Reason) { return {{"Podczas odtwarzania wystąpił błąd:", Reason}, "Odtwarzanie MIDI..."}; }

} // namespace

TPlayer::TPlayer(TEngine& Engine)
    : FEngine(Engine), FSplit{&Engine.Port(0), &Engine.Port(1), &Engine.Port(2), &Engine.Port(3), &Engine.Port(4),
                           &Engine.Port(5), &Engine.Port(6), &Engine.Port(7)}
{
    static_assert(MaxOutputPorts == 8, "the split is given every port of the engine");
    for (int Index = 0; Index < MaxOutputPorts; ++Index)
        FBindings[static_cast<size_t>(Index)].Port = &Engine.Port(Index);
    FEngine.Input().SetStepMode(true);
    FEngine.Input().OnStepData = [this](const TEventData& Data) { FSplit.RouteShortMessage(Data); };
    FEngine.Input().OnSysexData = [this](const uint8_t* Data, uint16_t Length) { FSplit.RouteSysex(Data, Length); };
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(250);
    connect(FPositionTimer, &QTimer::timeout, this, &TPlayer::TimerTick);
    FLinkTimer = new QTimer(this);
    FLinkTimer->setInterval(LinkCheckMs);
    connect(FLinkTimer, &QTimer::timeout, this, &TPlayer::FollowLinks);
    FLinkTimer->start();
    FSoundFont = new TSoundFontLoader(this);
    connect(FSoundFont, &TSoundFontLoader::Loaded, this, &TPlayer::OpenWaitingPorts);
    FEngine.VirtualPort().OnShortMessage = [this](int32_t Route, const TEventData& Data) { FSplit.RouteShortMessage(Route, Data); };
    FEngine.VirtualPort().OnSysex = [this](int32_t Route, const uint8_t* Data, int32_t Length) { FSplit.RouteSysex(Route, Data, Length); };
    // Past the mutes and the transposition: a muted drum part still hears its count-in.
    FEngine.Sequencer().OnCountIn = [this](const TEventData& Click) { FSplit.SendToChannelPorts(Click); };
}

TPlayer::~TPlayer()
{
    FSoundFont->Cancel();
    Stop();
    DeactivateInputs();
    for (TBinding& Binding : FBindings)
        Binding.Port->SetActive(false);
    // Nothing may reach a destroyed controller.
    FEngine.Input().OnStepData = nullptr;
    FEngine.Input().OnSysexData = nullptr;
    FEngine.VirtualPort().OnShortMessage = nullptr;
    FEngine.VirtualPort().OnSysex = nullptr;
    FEngine.Sequencer().OnCountIn = nullptr;
}

TOpenResult TPlayer::Open(const QString& FileName, const TSongMemory& Memory)
{
    if (!IsRegularFile(FileName))
        return {};
    try {
        Unload(); // a loaded song gives way, so that the new file is what ends up loaded
        FEngine.Data().SetFileName(SystemPath(FileName).toStdString());
        FEngine.Data().SetActive(true);
        FState = pbReady;
        FEngine.Sequencer().SeekToEnd();
        FSongLength = FEngine.Sequencer().Position();
        FSongTime = FEngine.Sequencer().Time();
        FEngine.Sequencer().AttachMidiData();
        FEngine.Sequencer().Rewind();
        FEngine.Sequencer().SetPosition(0);
        UseSongPorts();
        FSplit.StartSong();
        FEngine.TrackOutputs().SetActive(true);
        ReadSongMarks();
        ApplyMemory(Memory);
        FSilenceTold = false;
        if (OnPosition)
            OnPosition(this, 0);
        return {true, {}};
    } catch (const std::exception& Error) {
        return {false, PlaybackFailure(QString::fromUtf8(Error.what()))};
    }
}

// Stops and unloads without raising OnStop.
void TPlayer::Unload()
{
    if (FState == pbIdle)
        return;
    FPositionTimer->stop();
    FEngine.Sequencer().Stop();
    FEngine.Data().SetActive(false);
    // The track outputs' own release passes the split, scaled: the ports' reset comes after it.
    FEngine.TrackOutputs().SetActive(false);
    FSplit.EndSong();
    SilenceDevices();
    FState = pbIdle;
}

// Released notes would ring out their release and reverb; a device's reset cuts them at once.
// A device shared by several ports is reset once.
void TPlayer::SilenceDevices()
{
    std::vector<TMidiOutputDevice*> Reset;
    for (const TBinding& Binding : FBindings) {
        TMidiOutputDevice* Device = Binding.Port->Handle();
        if (Device == nullptr || std::find(Reset.begin(), Reset.end(), Device) != Reset.end())
            continue;
        Device->Reset();
        Reset.push_back(Device);
    }
}

void TPlayer::UseSongPorts()
{
    const bool SongPorts = FSongPortsOption && SongPortUse(FEngine.Data()).NamesSeveralPorts();
    FEngine.TrackOutputs().SetSongPorts(SongPorts);
    FSplit.SetSongPorts(SongPorts);
}

std::optional<TPlayerError> TPlayer::Play()
{
    if (FState == pbPlaying || FEngine.Sequencer().Position() >= FSongLength)
        return std::nullopt;
    if (FCountIn && FEngine.Sequencer().State() == psStopped && FEngine.Sequencer().Position() == 0)
        FEngine.Sequencer().SetCountIn(TCountIn::ForSong(FEngine.Data()));
    FEngine.Sequencer().SetPlay(true);
    // Stopped short of the end: the sequencer could not start (a song played to
    // its end at once has reached SongLength instead).
    if (FEngine.Sequencer().State() == psStopped && FEngine.Sequencer().Position() < FSongLength)
        return PlaybackFailure("Unable to start playback");
    FState = pbPlaying;
    FPositionTimer->start();
    if (OnPlay)
        OnPlay(this);
    if (!CanSound() && !std::exchange(FSilenceTold, true))
        emit PlayingSilently();
    return std::nullopt;
}

void TPlayer::Pause()
{
    if (FState != pbPlaying)
        return;
    FPositionTimer->stop();
    FEngine.Sequencer().SetPaused(true);
    FEngine.Sequencer().AllNotesOff();
    SilenceDevices();
    FState = pbReady;
    if (OnPause)
        OnPause(this);
}

void TPlayer::Stop()
{
    if (FState == pbIdle)
        return;
    Unload();
    if (OnStop)
        OnStop(this);
}

void TPlayer::Panic()
{
    FSplit.Panic();
    SilenceDevices();
}

void TPlayer::Seek(int32_t Position)
{
    if (FState == pbIdle)
        return;
    FEngine.Sequencer().SetPosition(Position);
    if (OnPosition)
        OnPosition(this, FEngine.Sequencer().Position());
    emit PositionJumped();
}

void TPlayer::SeekBy(int64_t HeardMs)
{
    if (FState == pbIdle)
        return;
    const int32_t Tempo = TempoPercent();
    const int64_t Here = PlayingTimeMs(FEngine.Data(), FEngine.Sequencer().Position(), Tempo);
    const int64_t End = HeardAtTempo(FSongTime, Tempo);
    const int64_t Target = std::clamp<int64_t>(Here + HeardMs, 0, End);
    Seek(Target == End ? FSongLength : TickAtPlayingTime(FEngine.Data(), Target, Tempo));
}

void TPlayer::SeekToNextMarker()
{
    if (FState == pbIdle)
        return;
    const int32_t Here = FEngine.Sequencer().Position();
    const auto Next = std::find_if(FMarkers.begin(), FMarkers.end(), [Here](const TSongMarker& Marker) { return Marker.Tick > Here; });
    if (Next != FMarkers.end())
        Seek(Next->Tick);
}

void TPlayer::SeekToPreviousMarker()
{
    if (FState == pbIdle)
        return;
    const int32_t Tempo = TempoPercent();
    const int64_t Heard = PlayingTimeMs(FEngine.Data(), FEngine.Sequencer().Position(), Tempo);
    const int32_t Passed = TickAtPlayingTime(FEngine.Data(), std::max<int64_t>(0, Heard - MarkerGraceMs), Tempo);
    int32_t Target = 0;
    for (const TSongMarker& Marker : FMarkers)
        if (Marker.Tick <= Passed)
            Target = Marker.Tick;
    Seek(Target);
}

void TPlayer::TimerTick()
{
    if (FState == pbIdle)
        return;
    const int32_t Position = FEngine.Sequencer().Position();
    if (Position >= FSongLength) {
        FReachingEnd = true;
        Stop();
        FReachingEnd = false;
    } else if (OnPosition)
        OnPosition(this, Position);
    const uint32_t LoopJumps = FEngine.Sequencer().LoopJumps();
    if (FState != pbIdle && LoopJumps != FLoopJumpsSeen) {
        FLoopJumpsSeen = LoopJumps;
        emit PositionJumped();
    }
}

void TPlayer::ReadSongMarks()
{
    FMarkers = ReadMarkers(FEngine.Data());
    const std::optional<TLoopRange> Own = FSongLoops ? ReadSongLoop(FEngine.Data(), FSongLength) : std::nullopt;
    FLoop = Own ? TLoop{Own->StartTick, Own->EndTick, false} : TLoop{};
    FLoopJumpsSeen = FEngine.Sequencer().LoopJumps();
    ApplyLoop();
    emit LoopChanged();
}

void TPlayer::SetLoop(const TLoop& Value)
{
    const TLoop Kept = Value.Within(FSongLength);
    if (FState == pbIdle || Kept == FLoop)
        return;
    FLoop = Kept;
    ApplyLoop();
    emit LoopChanged();
}

void TPlayer::SetRepeatSong(bool Value)
{
    FRepeatSong = Value;
    if (FState != pbIdle)
        ApplyLoop();
}

void TPlayer::ApplyLoop()
{
    const TLoopRange Played = FLoop.Played();
    FEngine.Sequencer().SetLoop(Played.Empty() && FRepeatSong ? TLoopRange{0, FSongLength} : Played);
}

bool TPlayer::TBinding::Keeps(const QString& Name, int Id) const
{
    return Port->Active() ? Device == Name && Port->PortId() == Id : Id < 0;
}

bool TPlayer::TBinding::SharesDeviceWith(const TBinding& Other) const
{
    return Port->Active() && Other.Port->Active() && Port->PortId() == Other.Port->PortId();
}

void TPlayer::TBinding::Close()
{
    Port->SetActive(false);
    Device.clear();
    Link = {};
}

void TPlayer::TBinding::Choose(const QString& Name, int Id)
{
    Chosen = Name;
    if (Id < 0)
        Fault = Name.isEmpty() ? TPortFault{} : MissingDeviceFault();
}

void TPlayer::TBinding::Open(const QString& Name, int Id, int Volume)
{
    if (Id < 0)
        return; // "(Brak)" or a missing device: the port stays silent
    Fault = {};
    Port->SetPortId(Id);
    try {
        Port->SetActive(true);
    } catch (const std::exception& Error) {
        Fault = Name == BuiltInSynthName ? SynthFault(TSynthOpenFailure::Last()) : DeviceFault(QString::fromUtf8(Error.what()));
        throw;
    }
    Device = Name;
    Link = CurrentLink();
    ApplyVolume(Volume, true);
}

void TPlayer::TBinding::ApplyVolume(int Volume, bool Opening)
{
    TMidiOutputDevice* Handle = Port->Handle();
    if (Handle == nullptr)
        return;
    if (Device == BuiltInSynthName) {
        Handle->SetVolume(MasterVolumeLevel(Volume));
    } else if (!Opening || Volume != FullMasterVolume) {
        const auto Message = MasterVolumeMessage(Volume);
        Port->SendSysex(Message.data(), static_cast<int32_t>(Message.size()));
    }
}

TPortState TPlayer::TBinding::State() const
{
    if (!Port->Active() || Link.State == TDeviceLink::Working)
        return {Chosen, Port->Active(), Fault};
    return {Chosen, false, Link.State == TDeviceLink::ServerGone ? ServerGoneFault() : DeviceGoneFault()};
}

TDeviceLink TPlayer::TBinding::CurrentLink() const
{
    const TMidiOutputDevice* Handle = Port->Handle();
    return Handle != nullptr ? Handle->Link() : TDeviceLink{};
}

bool TPlayer::TBinding::FollowLink(bool SendsState, int Volume)
{
    const TDeviceLink Now = CurrentLink();
    if (Now.Returns != Link.Returns && SendsState) {
        Port->ResendState();
        ApplyVolume(Volume, true); // a device that comes back has its own volume again
    }
    const bool Changed = Now.State != Link.State;
    Link = Now;
    return Changed;
}

void TPlayer::DeactivateInputs()
{
    for (size_t I = 0; I < FOpenInputs.size(); ++I) {
        FEngine.Input().SetDeviceActive(static_cast<int>(I), false);
        FOpenInputs[I].clear();
    }
}

// A synthesizer open keeps the sound font it has: a new one takes every port off
// it, so that binding them opens it again.
void TPlayer::UseSoundFont(const QString& Path)
{
    const std::string Before = SoundFontPath();
    SetSoundFontPath(Path.toStdString());
    if (SoundFontPath() == Before)
        return;
    FSoundFont->Cancel();
    for (auto Binding = FBindings.rbegin(); Binding != FBindings.rend(); ++Binding)
        Binding->Close();
}

// The built-in synthesizer opens with a sound font loaded off this thread, or a port
// joins another's that has it open: false, with the load started, while neither
// can be. What a load leaves is taken only once its end has been told here, so that
// the ports of one apply do not see it arrive half-way.
bool TPlayer::SynthCanOpen()
{
    for (const TBinding& Binding : FBindings)
        if (Binding.Device == BuiltInSynthName)
            return true;
    if (!FSoundFont->Loading() && ChosenSoundFontLoaded())
        return true;
    FSoundFont->Load();
    return false;
}

bool TPlayer::LoadingSoundFont() const { return FSoundFont->Loading(); }

void TPlayer::OpenWaitingPorts()
{
    QStringList Chosen;
    for (int Index = 0; Index < FPortCount; ++Index)
        Chosen << FBindings[static_cast<size_t>(Index)].Chosen;
    const TPlayerErrors Failures = ApplyPorts(Chosen, FListedOutputs);
    emit PortsChanged(PortStates());
    emit SoundFontLoaded(Failures);
}

// An input is kept by its device id: an id that now lists another device, or none, closes.
void TPlayer::ApplyInputs(const QStringList& Active, const QStringList& Listed)
{
    FOpenInputs.resize(std::max(FOpenInputs.size(), static_cast<size_t>(Listed.size())));
    for (size_t I = 0; I < FOpenInputs.size(); ++I) {
        const auto Id = static_cast<qsizetype>(I);
        const QString Wanted = Id < Listed.size() && Active.contains(Listed[Id]) ? Listed[Id] : QString();
        if (FOpenInputs[I] == Wanted && FEngine.Input().DeviceActive(static_cast<int>(I)) == !Wanted.isEmpty())
            continue;
        FEngine.Input().SetDeviceActive(static_cast<int>(I), false);
        FOpenInputs[I] = Wanted;
        if (!Wanted.isEmpty())
            FEngine.Input().SetDeviceActive(static_cast<int>(I), true);
    }
}

// A port keeps its device when the name is listed at the same id and the device is open.
// Ports on one device share it under the first one's name, so when that port leaves it,
// the later ones sharing it open again after it, and each port's own port name stays its
// own. Ports no longer in use close.
std::array<bool, MaxOutputPorts> TPlayer::PortsToReopen(const QStringList& Chosen, const QStringList& Listed) const
{
    std::array<bool, MaxOutputPorts> Reopen{};
    for (size_t Index = 0; Index < FBindings.size(); ++Index) {
        const TBinding& Binding = FBindings[Index];
        const QString Name = Chosen.value(static_cast<qsizetype>(Index));
        Reopen[Index] = Index < static_cast<size_t>(Chosen.size()) ? !Binding.Keeps(Name, ListedId(Listed, Name)) : Binding.Port->Active();
        for (size_t Earlier = 0; Earlier < Index && !Reopen[Index]; ++Earlier)
            Reopen[Index] = Reopen[Earlier] && Binding.SharesDeviceWith(FBindings[Earlier]);
    }
    return Reopen;
}

TPlayerErrors TPlayer::ApplyPorts(const QStringList& Chosen, const QStringList& Listed)
{
    const std::array<bool, MaxOutputPorts> Reopen = PortsToReopen(Chosen, Listed);
    for (size_t Index = FBindings.size(); Index-- > 0;)
        if (Reopen[Index])
            FBindings[Index].Close();
    for (size_t Index = 0; Index < FBindings.size(); ++Index) {
        const QString Name = Chosen.value(static_cast<qsizetype>(Index));
        FBindings[Index].Choose(Name, ListedId(Listed, Name));
    }
    if (!Chosen.contains(BuiltInSynthName))
        FSoundFont->Cancel(); // its sound font is no longer wanted
    QStringList Reasons; // one port that cannot be opened does not keep the others closed
    QMap<QString, TPortFault> Failed; // a device that failed for one port is not tried, nor reported, again for another
    std::optional<TPlayerError> SynthError;
    const auto Open = [&](TBinding& Binding, const QString& Name, int Id) {
        if (Failed.contains(Name)) {
            Binding.Fault = Failed[Name];
            return;
        }
        if (Name == BuiltInSynthName && Id >= 0 && !SynthCanOpen()) {
            Binding.Fault = SoundFontLoading(QString::fromStdString(SoundFontPath()));
            return;
        }
        try {
            Binding.Open(Name, Id, FVolume);
        } catch (const std::exception& Error) {
            Failed[Name] = Binding.Fault;
            if (Name == BuiltInSynthName)
                SynthError = TPlayerError{Binding.Fault.Details, BuiltInSynthName}; // the box's lines, as the open worded them
            else
                Reasons << QString::fromUtf8(Error.what());
        }
    };
    for (qsizetype Index = 0; Index < Chosen.size(); ++Index)
        if (Reopen[static_cast<size_t>(Index)])
            Open(FBindings[static_cast<size_t>(Index)], Chosen[Index], ListedId(Listed, Chosen[Index]));
    TPlayerErrors Failures;
    if (SynthError)
        Failures << *SynthError;
    if (!Reasons.isEmpty())
        Failures << PortFailure(Reasons);
    ApplyLookAhead();
    return Failures;
}

// The sequencer hands events on ahead as far as the open device that places them by
// their time needs (a JACK period), with a margin for the timer thread's late wakes;
// with none such, each goes out when it is due.
void TPlayer::ApplyLookAhead()
{
    int64_t Lead = 0;
    for (const TBinding& Binding : FBindings)
        if (const TMidiOutputDevice* Handle = Binding.Port->Handle())
            Lead = std::max(Lead, Handle->LeadNs());
    const char* Asked = std::getenv("BIVOXA_LOOKAHEAD_MS");
    const int64_t Margin = Asked != nullptr ? std::atoll(Asked) * 1000000 : LookAheadMarginNs;
    FEngine.Sequencer().SetLookAheadNs(Lead > 0 ? Lead + Margin : 0);
}

TPlayerErrors TPlayer::ApplySettings(const TSettings& Settings, const TDeviceNames& Devices)
{
    FPortCount = static_cast<int>(std::min<qsizetype>(Settings.Ports().size(), MaxOutputPorts));
    FSplit.SetPortCount(FPortCount);
    FSplit.SetChannelPorts(Settings.ChannelPorts);
    FSongPortsOption = Settings.SongPorts;
    FEngine.Sequencer().SetSendSysex(Settings.SendSysex);
    FSongLoops = Settings.SongLoops;
    FCountIn = Settings.CountIn;
    UseSoundFont(Settings.SoundFont);
    SetSynthEffects(Settings.Effects);
    ApplyInputs(Settings.ActiveInputs, Devices.Inputs);
    FListedOutputs = Devices.Outputs;
    const TPlayerErrors Failures = ApplyPorts(Settings.Ports().mid(0, MaxOutputPorts), FListedOutputs);
    emit PortsChanged(PortStates());
    return Failures;
}

TPortStates TPlayer::PortStates() const
{
    TPortStates States;
    for (int Index = 0; Index < FPortCount; ++Index)
        States.push_back(FBindings[static_cast<size_t>(Index)].State());
    return States;
}

void TPlayer::FollowLinks()
{
    bool Changed = false;
    for (int Index = 0; Index < FPortCount; ++Index) {
        // Ports on one device share its books: they are sent once.
        Changed = FBindings[static_cast<size_t>(Index)].FollowLink(!SharesDeviceWithEarlier(Index), FVolume) || Changed;
    }
    if (Changed)
        emit PortsChanged(PortStates());
}

bool TPlayer::SharesDeviceWithEarlier(int Index) const
{
    const TBinding& Binding = FBindings[static_cast<size_t>(Index)];
    for (int Earlier = 0; Earlier < Index; ++Earlier)
        if (Binding.SharesDeviceWith(FBindings[static_cast<size_t>(Earlier)]))
            return true;
    return false;
}

void TPlayer::SetVolume(int Percent)
{
    Percent = std::clamp(Percent, 0, FullMasterVolume);
    if (Percent == FVolume)
        return;
    FVolume = Percent;
    for (int Index = 0; Index < FPortCount; ++Index) {
        TBinding& Binding = FBindings[static_cast<size_t>(Index)];
        if (!SharesDeviceWithEarlier(Index) && Binding.Port->Active())
            Binding.ApplyVolume(FVolume, false);
    }
    emit VolumeChanged(FVolume);
}

bool TPlayer::CanSound() const
{
    const TPortSet Reached = FSplit.SongPorts() ? static_cast<TPortSet>((1u << FPortCount) - 1) : PortsOfMatrix(FSplit.ChannelPorts());
    for (int Index = 0; Index < FPortCount; ++Index)
        if ((Reached & PortBit(Index)) != 0 && FBindings[static_cast<size_t>(Index)].Port->Active())
            return true;
    return false;
}

int32_t TPlayer::TempoPercent() const { return FEngine.Sequencer().TempoPercent(); }

void TPlayer::SetTempoPercent(int32_t Value)
{
    Value = std::clamp(Value, MinTempoPercent, MaxTempoPercent);
    if (Value == TempoPercent())
        return;
    FEngine.Sequencer().SetTempoPercent(Value);
    emit AdjustmentsChanged();
}

// Sounding notes keep the key they went out with until their Note Off.
void TPlayer::SetTranspose(int Semitones)
{
    const int Before = Transpose();
    FSplit.SetTranspose(Semitones);
    if (Transpose() != Before)
        emit AdjustmentsChanged();
}

void TPlayer::SetChannelMuted(TChannel Channel, bool Muted)
{
    const auto Bit = static_cast<uint16_t>(1u << (Channel & 0x0F));
    SetMutedChannels(static_cast<uint16_t>(Muted ? MutedChannels() | Bit : MutedChannels() & ~Bit));
}

// A channel muted ends its sounding notes.
void TPlayer::SetMutedChannels(uint16_t Channels)
{
    const uint16_t Changed = Channels ^ MutedChannels();
    if (Changed == 0)
        return;
    for (TChannel Channel = 0; Channel < 16; ++Channel)
        if ((Changed & (1u << Channel)) != 0)
            FSplit.SetChannelMuted(Channel, (Channels & (1u << Channel)) != 0);
    emit AdjustmentsChanged();
}

void TPlayer::SetChannelSoloed(TChannel Channel, bool Soloed) { FSplit.SetChannelSoloed(Channel, Soloed); }

void TPlayer::SetChannelVolume(TChannel Channel, int Percent) { FSplit.SetChannelVolume(Channel, Percent); }

// A lock keeps the adjustments in force; the marks are always the song's own. Marks
// the entry remembers win over those the song sets for itself.
void TPlayer::ApplyMemory(const TSongMemory& Memory)
{
    if (!FAdjustmentsLocked) {
        SetTempoPercent(Memory.TempoPercent);
        SetTranspose(Memory.Transpose);
        SetMutedChannels(Memory.MutedChannels);
    }
    if (Memory.Loop != TLoop{})
        SetLoop(Memory.Loop);
    FLyricsEncoding = Memory.Encoding;
}

TSongMemory TPlayer::Memory() const { return {TempoPercent(), Transpose(), MutedChannels(), FLoop, FLyricsEncoding}; }

void TPlayer::SetLyricsEncoding(TTextEncoding Encoding)
{
    if (FState == pbIdle || Encoding == FLyricsEncoding)
        return;
    FLyricsEncoding = Encoding;
    emit LyricsEncodingChanged();
}
