/*
 * Drives one song through the engine objects in TEngine and splits played and live MIDI between
 * two output ports. Open loads and measures a file. Play, Pause, Seek and Stop move the sequencer,
 * and FState (idle, ready, playing) decides which of them act. A 250 ms timer reports the position
 * and stops the song at its end. The sequencer, MIDI In and the virtual port all send through
 * RouteShortMessage and RouteSysex, which read only the atomic channel mask that ApplySettings
 * writes.
 */
#include "uMIDIPlayer.h"

#include "TeskUtils.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "Settings.h"
#include "SystemPaths.h"

#include <QTimer>

#include <algorithm>

TPlayer::TPlayer(const TEngine& Engine) : FEngine(Engine)
{
    // Step mode with OnStepData hands each incoming event straight to the split, so live MIDI In
    // follows the same channel mask as the song.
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
    // A missing path or a folder is refused silently, unlike a file that fails to load.
    if (!IsRegularFile(FileName))
        return false;
    try {
        Unload(); // a loaded song gives way, so that the new file is what ends up loaded
        // SystemPath turns the name back into the system's bytes, so a name holding non-UTF-8
        // bytes still opens.
        FEngine.Data->SetFileName(SystemPath(FileName).toStdString());
        FEngine.Data->SetActive(true);
        FState = pbReady;
        // The length is measured by seeking to the end before the data is attached for playing,
        // then the sequencer goes back to the start; Play and TimerTick compare the position
        // against FSongLength.
        FEngine.Sequencer->SeekToEnd();
        FSongLength = FEngine.Sequencer->Position();
        FEngine.Sequencer->AttachMidiData();
        FEngine.Sequencer->Rewind();
        FEngine.Sequencer->SetPosition(0);
        FEngine.TrackOutputs->SetActive(true);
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
    FEngine.TrackOutputs->SetActive(false);
    FState = pbIdle;
}

void TPlayer::Play()
{
    // A song at or past its end does not start again until a Seek moves it back.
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
}

void TPlayer::Pause()
{
    if (FState != pbPlaying)
        return;
    FPositionTimer->stop();
    // Sounding notes are turned off so none hangs during the pause; the state returns to pbReady,
    // which Play accepts again.
    FEngine.Sequencer->SetPaused(true);
    FEngine.Sequencer->AllNotesOff();
    FState = pbReady;
    if (OnPause)
        OnPause(this);
}

void TPlayer::Stop()
{
    if (FState == pbIdle)
        return;
    // Unload does the work, and only Stop raises OnStop, so Open replacing a song reports no stop.
    Unload();
    if (OnStop)
        OnStop(this);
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
    // Reaching FSongLength ends the song through Stop, which unloads it and raises OnStop instead
    // of a last OnPosition.
    if (Position >= FSongLength)
        Stop();
    else if (OnPosition)
        OnPosition(this, Position);
}

void TPlayer::BindPort(TMidiOutputPort* Port, int Device)
{
    // The port is always closed first, so a negative Device leaves it closed rather than on its
    // old device.
    Port->SetActive(false);
    if (Device < 0)
        return; // "(Brak)": the port stays silent
    Port->SetPortId(Device);
    Port->SetActive(true);
    if (TMidiOutputDevice* Handle = Port->Handle())
        Handle->SetVolume(0xFFFFFFFF);
}

void TPlayer::DeactivateInputs()
{
    for (int I = 0; I < FInputCount; ++I)
        FEngine.Input->SetDeviceActive(I, false);
}

void TPlayer::ApplySettings(const TSettings& Settings)
{
    FChannelMask.store(Settings.ChannelMask);
    // Slots beyond what the settings list or the input can hold are left as they are; FInputCount
    // records how many were set, for DeactivateInputs.
    FInputCount = std::min(static_cast<int>(Settings.ActiveInputs.size()), static_cast<int>(TMidiInput::MaxInputDevices));
    try {
        for (int I = 0; I < FInputCount; ++I)
            FEngine.Input->SetDeviceActive(I, Settings.ActiveInputs[static_cast<size_t>(I)]);
        BindPort(FEngine.PortA, Settings.PortA);
        BindPort(FEngine.PortB, Settings.PortB);
    } catch (const std::exception& Error) {
        // A device error shows a box and skips the rest of the ports and inputs; the channel mask
        // is already stored.
        MsgBox({"Podczas ustawiania portów MIDI wystąpił błąd:", QString::fromUtf8(Error.what())}, "Porty MIDI", mbIconError);
    }
}

void TPlayer::RouteShortMessage(void*, const TEventData& Data)
{
    const TEventData Copy = Data;
    // The low four bits of the status byte are the channel: status 0x93 is channel 3, bit 0x0008,
    // so with mask 0xFFF7 the note goes to Port B and with 0xFFFF to Port A.
    const auto Bit = static_cast<uint16_t>(1u << (Copy.Status & 0x0F));
    ((FChannelMask.load() & Bit) == Bit ? FEngine.PortA : FEngine.PortB)->SendEvent(Copy);
}

void TPlayer::RouteSysex(void*, const uint8_t* Data, int32_t Length) { FEngine.PortA->SendSysex(Data, Length); }

void TPlayer::InputStepData(const TEventData& Data) { RouteShortMessage(this, Data); }

void TPlayer::InputSysexData(const uint8_t* Data, uint16_t Length) { RouteSysex(this, Data, Length); }
