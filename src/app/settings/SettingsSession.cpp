#include "settings/SettingsSession.h"

#include "playback/uMIDIPlayer.h"

#include <utility>

TSettingsSession::TSettingsSession() : FDevices(TDeviceNames::Listed())
{
    const bool FirstStart = IsFirstStart();
    const TSettingsRead Read = FirstStart ? TSettingsRead{FirstStartSettings(FDevices)} : ReadSettingsFile(DefaultSettings());
    FStored = FInEffect = Read.Settings;
    FMayWrite = Read.MayWrite;
    FSynthByFirstStart = FirstStart && !FStored.PortA.isEmpty();
}

TPlayerErrors TSettingsSession::ApplyTo(TPlayer& Player)
{
    if (std::exchange(FApplied, true))
        FSynthByFirstStart = false;
    return Shown(Player.ApplySettings(FInEffect, FDevices));
}

TPlayerErrors TSettingsSession::RefreshDevices(TPlayer* Player)
{
    FDevices = TDeviceNames::Listed();
    return Player != nullptr ? Shown(Player->ApplySettings(FInEffect, FDevices)) : TPlayerErrors{};
}

TPlayerErrors TSettingsSession::Shown(const TPlayerErrors& Errors) const { return FSynthByFirstStart ? TPlayerErrors{} : Errors; }

TSettings TSettingsSession::Complete(const TWindowSettings& Window) const
{
    TSettings Settings = FInEffect;
    Settings.MainWindow = Window.Placement;
    Settings.LastOpenFolder = Window.LastOpenFolder;
    Settings.LastSaveFolder = Window.LastSaveFolder;
    Settings.Auto = Window.Auto;
    Settings.Random = Window.Random;
    Settings.Repeat = Window.Repeat;
    Settings.Volume = Window.Volume;
    return Settings;
}

void TSettingsSession::WriteAtClose(const TWindowSettings& Window)
{
    if (FWritten || !FMayWrite)
        return;
    FWritten = true;
    FSaved = WriteSettingsFile(Complete(Window), FClosingBySignal ? TErrorReport::StandardError : TErrorReport::Box);
}
