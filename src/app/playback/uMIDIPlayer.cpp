#include "playback/uMIDIPlayer.h"

#include "playback/Engine.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "settings/Settings.h"
#include "support/SystemPaths.h"
#include "platform/SynthOutput.h"

#include <QMap>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

TPlayerError PortFailure(QStringList Reasons)
{
    Reasons.removeDuplicates();
    return {QStringList{"Podczas ustawiania portów MIDI wystąpił błąd:"} + Reasons, "Porty MIDI"};
}

TPlayerError PlaybackFailure(const QString& Reason) { return {{"Podczas odtwarzania wystąpił błąd:", Reason}, "Odtwarzanie MIDI..."}; }

} // namespace

TPlayer::TPlayer(TEngine& Engine)
    : FEngine(Engine), FBindingA{&Engine.PortA(), {}, {}, {}}, FBindingB{&Engine.PortB(), {}, {}, {}},
      FSplit(&Engine.PortA(), &Engine.PortB())
{
    FEngine.Input().SetStepMode(true);
    FEngine.Input().OnStepData = [this](const TEventData& Data) { FSplit.RouteShortMessage(Data); };
    FEngine.Input().OnSysexData = [this](const uint8_t* Data, uint16_t Length) { FSplit.RouteSysex(Data, Length); };
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(250);
    connect(FPositionTimer, &QTimer::timeout, this, &TPlayer::TimerTick);
    FEngine.VirtualPort().OnShortMessage = [this](void*, const TEventData& Data) { FSplit.RouteShortMessage(Data); };
    FEngine.VirtualPort().OnSysex = [this](void*, const uint8_t* Data, int32_t Length) { FSplit.RouteSysex(Data, Length); };
    // Past the mutes and the transposition: a muted drum part still hears its count-in.
    FEngine.Sequencer().OnCountIn = [this](const TEventData& Click) { FSplit.PortOf(Click.Status & 0x0F)->SendEvent(Click); };
}

TPlayer::~TPlayer()
{
    Stop();
    DeactivateInputs();
    FEngine.PortA().SetActive(false);
    FEngine.PortB().SetActive(false);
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
        FEngine.TrackOutputs().SetActive(true);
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
    FEngine.PortA().AllNotesOff();
    FEngine.PortB().AllNotesOff();
    FEngine.PortA().ResetControllers();
    FEngine.PortB().ResetControllers();
    SilenceDevices();
    FEngine.TrackOutputs().SetActive(false);
    FState = pbIdle;
}

// Released notes would ring out their release and reverb; a device's reset cuts them at once.
void TPlayer::SilenceDevices()
{
    TMidiOutputDevice* DeviceA = FEngine.PortA().Handle();
    TMidiOutputDevice* DeviceB = FEngine.PortB().Handle();
    if (DeviceA != nullptr)
        DeviceA->Reset();
    if (DeviceB != nullptr && DeviceB != DeviceA)
        DeviceB->Reset();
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
}

bool TPlayer::TBinding::Keeps(const QString& Name, int Id) const
{
    return Port->Active() ? Device == Name && Port->PortId() == Id : Id < 0;
}

void TPlayer::TBinding::Close()
{
    Port->SetActive(false);
    Device.clear();
}

void TPlayer::TBinding::Choose(const QString& Name, int Id)
{
    Chosen = Name;
    if (Id < 0)
        Fault = Name.isEmpty() ? TPortFault{} : MissingDeviceFault();
}

void TPlayer::TBinding::Open(const QString& Name, int Id)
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
    if (TMidiOutputDevice* Handle = Port->Handle())
        Handle->SetVolume(0xFFFFFFFF);
}

TPortState TPlayer::TBinding::State() const { return {Chosen, Port->Active(), Fault}; }

void TPlayer::DeactivateInputs()
{
    for (size_t I = 0; I < FOpenInputs.size(); ++I) {
        FEngine.Input().SetDeviceActive(static_cast<int>(I), false);
        FOpenInputs[I].clear();
    }
}

// A synthesizer open keeps the sound font it has: a new one takes both ports off
// it, so that binding them opens it again.
void TPlayer::UseSoundFont(const QString& Path)
{
    const std::string Before = SoundFontPath();
    SetSoundFontPath(Path.toStdString());
    if (SoundFontPath() == Before)
        return;
    FBindingA.Close();
    FBindingB.Close();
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
// Ports A and B on one device share it under Port A's name, so when A leaves it, B opens
// again after A, and each port's own port name stays its own.
TPlayerErrors TPlayer::ApplyPorts(const TSettings& Settings, const QStringList& Listed)
{
    const auto IdOf = [&Listed](const QString& Name) { return Name.isEmpty() ? -1 : static_cast<int>(Listed.indexOf(Name)); };
    const int WantedA = IdOf(Settings.PortA), WantedB = IdOf(Settings.PortB);
    const bool Shared = FEngine.PortA().Active() && FEngine.PortB().Active() && FEngine.PortA().PortId() == FEngine.PortB().PortId();
    const bool ReopenA = !FBindingA.Keeps(Settings.PortA, WantedA);
    const bool ReopenB = !FBindingB.Keeps(Settings.PortB, WantedB) || (ReopenA && Shared);
    if (ReopenB)
        FBindingB.Close();
    if (ReopenA)
        FBindingA.Close();
    FBindingA.Choose(Settings.PortA, WantedA);
    FBindingB.Choose(Settings.PortB, WantedB);
    QStringList Reasons; // one port that cannot be opened does not keep the other closed
    QMap<QString, TPortFault> Failed; // a device that failed for Port A is not tried, nor reported, again for Port B
    std::optional<TPlayerError> SynthError;
    const auto Open = [&](TBinding& Binding, const QString& Name, int Id) {
        if (Failed.contains(Name)) {
            Binding.Fault = Failed[Name];
            return;
        }
        try {
            Binding.Open(Name, Id);
        } catch (const std::exception& Error) {
            Failed[Name] = Binding.Fault;
            if (Name == BuiltInSynthName)
                SynthError = TPlayerError{Binding.Fault.Details, BuiltInSynthName}; // the box's lines, as the open worded them
            else
                Reasons << QString::fromUtf8(Error.what());
        }
    };
    if (ReopenA)
        Open(FBindingA, Settings.PortA, WantedA);
    if (ReopenB)
        Open(FBindingB, Settings.PortB, WantedB);
    TPlayerErrors Failures;
    if (SynthError)
        Failures << *SynthError;
    if (!Reasons.isEmpty())
        Failures << PortFailure(Reasons);
    return Failures;
}

TPlayerErrors TPlayer::ApplySettings(const TSettings& Settings, const TDeviceNames& Devices)
{
    FSplit.SetChannelMask(Settings.ChannelMask);
    FEngine.Sequencer().SetSendSysex(Settings.SendSysex);
    FCountIn = Settings.CountIn;
    UseSoundFont(Settings.SoundFont);
    ApplyInputs(Settings.ActiveInputs, Devices.Inputs);
    const TPlayerErrors Failures = ApplyPorts(Settings, Devices.Outputs);
    emit PortsChanged(PortStates());
    return Failures;
}

TPortStates TPlayer::PortStates() const { return {FBindingA.State(), FBindingB.State()}; }

bool TPlayer::CanSound() const
{
    const uint16_t Mask = FSplit.ChannelMask();
    return (FEngine.PortA().Active() && Mask != 0) || (FEngine.PortB().Active() && Mask != 0xFFFF);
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

// A lock keeps the adjustments in force; the marks are always the song's own.
void TPlayer::ApplyMemory(const TSongMemory& Memory)
{
    if (!FAdjustmentsLocked) {
        SetTempoPercent(Memory.TempoPercent);
        SetTranspose(Memory.Transpose);
        SetMutedChannels(Memory.MutedChannels);
    }
    SetLoopMarks(Memory.Loop);
}

void TPlayer::SetLoopMarks(const TLoopMarks& Marks) { FLoopMarks = Marks; }

TSongMemory TPlayer::Memory() const { return {TempoPercent(), Transpose(), MutedChannels(), FLoopMarks}; }
