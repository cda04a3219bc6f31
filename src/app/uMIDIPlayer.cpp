#include "uMIDIPlayer.h"

#include "TeskUtils.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "Settings.h"
#include "platform/SynthOutput.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {

// The built-in synthesizer could not be opened; the message is its reason.
class ESynthOpen : public Exception {
public:
    using Exception::Exception;
};

int OutputId(const std::string& Name)
{
    const std::vector<std::string> Names = MidiDevices().OutputNames();
    const auto Found = std::find(Names.begin(), Names.end(), Name);
    return Found == Names.end() ? -1 : static_cast<int>(Found - Names.begin());
}

void ReportPortFailure(const QString& Reason)
{
    MsgBox({"Podczas ustawiania portów MIDI wystąpił błąd:", Reason}, "Porty MIDI", mbIconError);
}

// A reason that names the sound font file is a sound font that could not be
// loaded; any other is the usual failure of a port.
void ReportSynthFailure(const std::string& Reason)
{
    const QString SoundFont = QString::fromStdString(SoundFontPath());
    if (!QString::fromStdString(Reason).contains(SoundFont)) {
        ReportPortFailure("Unable to open port");
        return;
    }
    MsgBox({"Nie można wczytać banku brzmień syntezatora wbudowanego:", SoundFont, "Syntezator pozostaje wyłączony.",
               "Przyczyna: " + QString::fromStdString(Reason)},
        BuiltInSynthName, mbIconError);
}

} // namespace

TPlayer::TPlayer(const TEngine& Engine) : FEngine(Engine), FSynthDevice(OutputId(BuiltInSynthName))
{
    FEngine.Input->SetStepMode(true);
    FEngine.Input->OnStepData = [this](const TEventData& Data) { InputStepData(Data); };
    FEngine.Input->OnSysexData = [this](const uint8_t* Data, uint16_t Length) { InputSysexData(Data, Length); };
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(250);
    connect(FPositionTimer, &QTimer::timeout, this, &TPlayer::TimerTick);
    FEngine.VirtualPort->OnShortMessage = [this](void* Sender, const TEventData& Data) { RouteShortMessage(Sender, Data); };
    FEngine.VirtualPort->OnSysex = [this](void* Sender, const uint8_t* Data, int32_t Length) { RouteSysex(Sender, Data, Length); };
}

TPlayer::~TPlayer()
{
    Stop();
    DeactivateInputs();
    FEngine.PortA->SetActive(false);
    FEngine.PortB->SetActive(false);
    // Nothing may reach a destroyed controller.
    FEngine.Input->OnStepData = nullptr;
    FEngine.Input->OnSysexData = nullptr;
    FEngine.VirtualPort->OnShortMessage = nullptr;
    FEngine.VirtualPort->OnSysex = nullptr;
}

bool TPlayer::Open(const QString& FileName, bool ShowBox)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    try {
        Unload(); // a loaded song gives way, so that the new file is what ends up loaded
        FEngine.Data->SetFileName(FileName.toStdString());
        FEngine.Data->SetActive(true);
        FState = pbReady;
        FEngine.Sequencer->SeekToEnd();
        FSongLength = FEngine.Sequencer->Position();
        FSongTime = FEngine.Sequencer->Time();
        FEngine.Sequencer->AttachMidiData();
        FEngine.Sequencer->Rewind();
        FEngine.Sequencer->SetPosition(0);
        FEngine.TrackOutputs->SetActive(true);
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
    FEngine.Sequencer->Stop();
    FEngine.Data->SetActive(false);
    FEngine.PortA->AllNotesOff();
    FEngine.PortB->AllNotesOff();
    FEngine.PortA->ResetControllers();
    FEngine.PortB->ResetControllers();
    SilenceDevices();
    FEngine.TrackOutputs->SetActive(false);
    FState = pbIdle;
}

// Released notes would ring out their release and reverb; a device's reset cuts them at once.
void TPlayer::SilenceDevices()
{
    TMidiOutputDevice* DeviceA = FEngine.PortA->Handle();
    TMidiOutputDevice* DeviceB = FEngine.PortB->Handle();
    if (DeviceA != nullptr)
        DeviceA->Reset();
    if (DeviceB != nullptr && DeviceB != DeviceA)
        DeviceB->Reset();
}

void TPlayer::Play()
{
    if (FState == pbPlaying || FEngine.Sequencer->Position() >= FSongLength)
        return;
    FEngine.Sequencer->SetPlay(true);
    // Stopped short of the end: the sequencer could not start (a song played to
    // its end at once has reached SongLength instead).
    if (FEngine.Sequencer->State() == psStopped && FEngine.Sequencer->Position() < FSongLength) {
        MsgBox({"Podczas odtwarzania wystąpił błąd:", "Unable to start playback"}, "Odtwarzanie MIDI...", mbIconError);
        return;
    }
    FState = pbPlaying;
    FPositionTimer->start();
    if (OnPlay)
        OnPlay(this);
    emit StateChanged();
}

void TPlayer::Pause()
{
    if (FState != pbPlaying)
        return;
    FPositionTimer->stop();
    FEngine.Sequencer->SetPaused(true);
    FEngine.Sequencer->AllNotesOff();
    SilenceDevices();
    FState = pbReady;
    if (OnPause)
        OnPause(this);
    emit StateChanged();
}

void TPlayer::Stop()
{
    if (FState == pbIdle)
        return;
    Unload();
    if (OnStop)
        OnStop(this);
    emit StateChanged();
}

void TPlayer::Seek(int32_t Position)
{
    if (FState == pbIdle)
        return;
    FEngine.Sequencer->SetPosition(Position);
    if (OnPosition)
        OnPosition(this, FEngine.Sequencer->Position());
}

void TPlayer::TimerTick()
{
    if (FState == pbIdle)
        return;
    const int32_t Position = FEngine.Sequencer->Position();
    if (Position >= FSongLength)
        Stop();
    else if (OnPosition)
        OnPosition(this, Position);
}

void TPlayer::BindPort(TMidiOutputPort* Port, int Device)
{
    Port->SetActive(false);
    if (Device < 0)
        return; // "(Brak)": the port stays silent
    Port->SetPortId(Device);
    try {
        Port->SetActive(true);
    } catch (const EMidiOutputPort&) {
        if (Device == FSynthDevice)
            throw ESynthOpen(LastSynthOpenError());
        throw;
    }
    if (TMidiOutputDevice* Handle = Port->Handle())
        Handle->SetVolume(0xFFFFFFFF);
}

void TPlayer::DeactivateInputs()
{
    for (int I = 0; I < FInputCount; ++I)
        FEngine.Input->SetDeviceActive(I, false);
}

// A synthesizer open keeps the sound font it has: a new one takes both ports off
// it, so that binding them opens it again.
void TPlayer::UseSoundFont(const QString& Path)
{
    const std::string Before = SoundFontPath();
    SetSoundFontPath(Path.toStdString());
    if (SoundFontPath() == Before)
        return;
    FEngine.PortA->SetActive(false);
    FEngine.PortB->SetActive(false);
}

bool TPlayer::ApplySettings(const TSettings& Settings, TPortFailure OnFailure)
{
    FChannelMask.store(Settings.ChannelMask);
    FEngine.Sequencer->SetSendSysex(Settings.SendSysex);
    FInputCount = std::min(static_cast<int>(Settings.ActiveInputs.size()), static_cast<int>(TMidiInput::MaxInputDevices));
    try {
        UseSoundFont(Settings.SoundFont);
        for (int I = 0; I < FInputCount; ++I)
            FEngine.Input->SetDeviceActive(I, Settings.ActiveInputs[static_cast<size_t>(I)]);
        BindPort(FEngine.PortA, Settings.PortA);
        BindPort(FEngine.PortB, Settings.PortB);
        return true;
    } catch (const ESynthOpen& Error) {
        if (OnFailure == pfReport)
            ReportSynthFailure(Error.what());
    } catch (const std::exception& Error) {
        if (OnFailure == pfReport)
            ReportPortFailure(QString::fromUtf8(Error.what()));
    }
    return false;
}

int32_t TPlayer::TempoPercent() const { return FEngine.Sequencer->TempoPercent(); }

void TPlayer::SetTempoPercent(int32_t Value)
{
    Value = std::clamp(Value, MinTempoPercent, MaxTempoPercent);
    if (Value == TempoPercent())
        return;
    FEngine.Sequencer->SetTempoPercent(Value);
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
    FEngine.PortA->Panic();
    FEngine.PortB->Panic();
}

void TPlayer::SetChannelMuted(TChannel Channel, bool Muted)
{
    const auto Bit = static_cast<uint16_t>(1u << (Channel & 0x0F));
    if (!Muted) {
        FMuted.fetch_and(static_cast<uint16_t>(~Bit));
        return;
    }
    FMuted.fetch_or(Bit);
    PortOf(Channel)->SilenceChannel(Channel);
}

TMidiOutputPort* TPlayer::PortOf(TChannel Channel) const
{
    const auto Bit = static_cast<uint16_t>(1u << (Channel & 0x0F));
    return (FChannelMask.load() & Bit) == Bit ? FEngine.PortA : FEngine.PortB;
}

// No lock and no allocation: this runs for every event on the timer thread.
void TPlayer::RouteShortMessage(void*, const TEventData& Data)
{
    TEventData Copy = Data;
    const TChannel Channel = Copy.Status & 0x0F;
    const auto Bit = static_cast<uint16_t>(1u << Channel);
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

void TPlayer::RouteSysex(void*, const uint8_t* Data, int32_t Length) { FEngine.PortA->SendSysex(Data, Length); }

void TPlayer::InputStepData(const TEventData& Data) { RouteShortMessage(this, Data); }

void TPlayer::InputSysexData(const uint8_t* Data, uint16_t Length) { RouteSysex(this, Data, Length); }
