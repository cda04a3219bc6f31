#include "playback/uMIDIPlayer.h"

#include "playback/Engine.h"

#include "support/TeskUtils.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "settings/Settings.h"
#include "support/SystemPaths.h"
#include "platform/SynthOutput.h"

#include <QTimer>

namespace {

uint16_t ChannelBit(TChannel Channel) { return static_cast<uint16_t>(1u << (Channel & 0x0F)); }

// A sound font that could not be loaded is told apart from the usual failure of a port.
bool SoundFontFailed(const QString& Device) { return Device == BuiltInSynthName && LastSynthOpenFailedOnSoundFont(); }

void ReportSoundFontFailure()
{
    MsgBox({"Nie można wczytać banku brzmień syntezatora wbudowanego:", QString::fromStdString(SoundFontPath()),
               "Syntezator pozostaje wyłączony.", "Przyczyna: " + QString::fromStdString(LastSynthOpenError())},
        BuiltInSynthName, mbIconError);
}

void ReportPortFailures(QStringList Errors, bool SoundFontError)
{
    if (SoundFontError)
        ReportSoundFontFailure();
    Errors.removeDuplicates();
    if (!Errors.isEmpty())
        MsgBox(QStringList{"Podczas ustawiania portów MIDI wystąpił błąd:"} + Errors, "Porty MIDI", mbIconError);
}

} // namespace

TPlayer::TPlayer(TEngine& Engine) : FEngine(Engine), FBindingA{&Engine.PortA(), {}}, FBindingB{&Engine.PortB(), {}}
{
    FEngine.Input().SetStepMode(true);
    FEngine.Input().OnStepData = [this](const TEventData& Data) { InputStepData(Data); };
    FEngine.Input().OnSysexData = [this](const uint8_t* Data, uint16_t Length) { InputSysexData(Data, Length); };
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(250);
    connect(FPositionTimer, &QTimer::timeout, this, &TPlayer::TimerTick);
    FEngine.VirtualPort().OnShortMessage = [this](void* Sender, const TEventData& Data) { RouteShortMessage(Sender, Data); };
    FEngine.VirtualPort().OnSysex = [this](void* Sender, const uint8_t* Data, int32_t Length) { RouteSysex(Sender, Data, Length); };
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
}

bool TPlayer::Open(const QString& FileName, bool ShowBox)
{
    if (!IsRegularFile(FileName))
        return false;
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
        if (!FAdjustmentsLocked) {
            SetTempoPercent(100);
            SetTranspose(0);
        }
        if (OnPosition)
            OnPosition(this, 0);
        return true;
    } catch (const std::exception& Error) {
        const QStringList Lines = {"Podczas odtwarzania wystąpił błąd:", QString::fromUtf8(Error.what())};
        if (ShowBox)
            MsgBox(Lines, "Odtwarzanie MIDI...", mbIconError);
        else
            AddToLog(Lines.join("\r\n"));
        return false;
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

void TPlayer::Play()
{
    if (FState == pbPlaying || FEngine.Sequencer().Position() >= FSongLength)
        return;
    FEngine.Sequencer().SetPlay(true);
    // Stopped short of the end: the sequencer could not start (a song played to
    // its end at once has reached SongLength instead).
    if (FEngine.Sequencer().State() == psStopped && FEngine.Sequencer().Position() < FSongLength) {
        MsgBox({"Podczas odtwarzania wystąpił błąd:", "Unable to start playback"}, "Odtwarzanie MIDI...", mbIconError);
        return;
    }
    FState = pbPlaying;
    FPositionTimer->start();
    if (OnPlay)
        OnPlay(this);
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

void TPlayer::Seek(int32_t Position)
{
    if (FState == pbIdle)
        return;
    FEngine.Sequencer().SetPosition(Position);
    if (OnPosition)
        OnPosition(this, FEngine.Sequencer().Position());
}

void TPlayer::TimerTick()
{
    if (FState == pbIdle)
        return;
    const int32_t Position = FEngine.Sequencer().Position();
    if (Position >= FSongLength)
        Stop();
    else if (OnPosition)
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

void TPlayer::TBinding::Open(const QString& Name, int Id)
{
    if (Id < 0)
        return; // "(Brak)" or a missing device: the port stays silent
    Port->SetPortId(Id);
    Port->SetActive(true);
    Device = Name;
    if (TMidiOutputDevice* Handle = Port->Handle())
        Handle->SetVolume(0xFFFFFFFF);
}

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

// An input slot is a device id: a slot whose id now lists another device, or none, closes.
void TPlayer::ApplyInputs(const QStringList& Active, const QStringList& Listed)
{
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
bool TPlayer::ApplyPorts(const TSettings& Settings, const QStringList& Listed, TPortFailure OnFailure)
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
    QStringList Errors; // one port that cannot be opened does not keep the other closed
    QStringList Failed; // a device that failed for Port A is not tried, nor reported, again for Port B
    bool SoundFontError = false;
    const auto Open = [&](TBinding& Binding, const QString& Name, int Id) {
        if (Failed.contains(Name))
            return;
        try {
            Binding.Open(Name, Id);
        } catch (const std::exception& Error) {
            Failed << Name;
            if (SoundFontFailed(Name))
                SoundFontError = true;
            else
                Errors << QString::fromUtf8(Error.what());
        }
    };
    if (ReopenA)
        Open(FBindingA, Settings.PortA, WantedA);
    if (ReopenB)
        Open(FBindingB, Settings.PortB, WantedB);
    if (OnFailure == pfReport)
        ReportPortFailures(Errors, SoundFontError);
    return Errors.isEmpty() && !SoundFontError;
}

bool TPlayer::ApplySettings(const TSettings& Settings, const TDeviceNames& Devices, TPortFailure OnFailure)
{
    FChannelMask.store(Settings.ChannelMask);
    FEngine.Sequencer().SetSendSysex(Settings.SendSysex);
    UseSoundFont(Settings.SoundFont);
    ApplyInputs(Settings.ActiveInputs, Devices.Inputs);
    return ApplyPorts(Settings, Devices.Outputs, OnFailure);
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
    FTransposer.SetSemitones(Semitones);
    if (Transpose() != Before)
        emit AdjustmentsChanged();
}

void TPlayer::Panic()
{
    FEngine.PortA().Panic();
    FEngine.PortB().Panic();
}

void TPlayer::SetChannelMuted(TChannel Channel, bool Muted)
{
    const uint16_t Bit = ChannelBit(Channel);
    if (!Muted) {
        FMuted.fetch_and(static_cast<uint16_t>(~Bit));
        return;
    }
    FMuted.fetch_or(Bit);
    PortOf(Channel)->SilenceChannel(Channel);
}

TMidiOutputPort* TPlayer::PortOf(TChannel Channel) const
{
    return (FChannelMask.load() & ChannelBit(Channel)) != 0 ? &FEngine.PortA() : &FEngine.PortB();
}

// No lock and no allocation: this runs for every event on the timer thread.
void TPlayer::RouteShortMessage(void*, const TEventData& Data)
{
    TEventData Copy = Data;
    const TChannel Channel = Copy.Status & 0x0F;
    const uint16_t Bit = ChannelBit(Channel);
    if ((Copy.Status & 0xF0) == 0x90 && Copy.Data2 != 0) {
        FActivity.fetch_or(Bit, std::memory_order_relaxed);
        if ((MutedChannels() & Bit) != 0)
            return;
    }
    TMidiOutputPort* Port = PortOf(Channel);
    const TTransposer::TOutcome Outcome = FTransposer.Apply(Copy);
    for (int Owed = 0; Owed < Outcome.StaleCount; ++Owed)
        Port->SendEvent(MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(Outcome.StaleKey), 0));
    if (Outcome.Send)
        Port->SendEvent(Copy);
}

void TPlayer::RouteSysex(void*, const uint8_t* Data, int32_t Length) { FEngine.PortA().SendSysex(Data, Length); }

void TPlayer::InputStepData(const TEventData& Data) { RouteShortMessage(this, Data); }

void TPlayer::InputSysexData(const uint8_t* Data, uint16_t Length) { RouteSysex(this, Data, Length); }
