/*
 * Holds one run's settings from start to close: the constructor lists the devices and takes the
 * first start's defaults or reads config.xml, ApplyTo and RefreshDevices hand the settings in
 * effect to the player over the current listing and pass its failures through Shown, and
 * WriteAtClose writes the file from them.
 */
#include "settings/SettingsSession.h"

#include "playback/uMIDIPlayer.h"

#include <utility>

TSettingsSession::TSettingsSession(TSettingsUse Use) : FDevices(TDeviceNames::Listed())
{
    // The first start is decided before any read, so a first start never opens a file; the first
    // start's settings are built either way but kept only then.
    const bool FirstStart = IsFirstStart();
    TSettingsRead Read{FirstStartSettings(FDevices)};
    if (!FirstStart)
        Read = Use == TSettingsUse::ReadOnly ? ReadOnly() : ReadSettingsFile(DefaultSettings());
    FStored = FInEffect = Read.Settings;
    // A read-only run never writes, even when the file read well.
    FMayWrite = Read.MayWrite && Use == TSettingsUse::ReadAndWrite;
    // Failures are hidden only when the first start actually found the built-in synthesizer for
    // Port A.
    FSynthByFirstStart = FirstStart && !FStored.PortA.isEmpty();
}

TSettingsRead TSettingsSession::ReadOnly()
{
    try {
        return {LoadSettingsFile(DefaultSettings())};
    } catch (const std::exception& Error) {
        FReadError = SettingsReadFailure + QString::fromUtf8(Error.what());
        return {DefaultSettings()};
    }
}

TPlayerErrors TSettingsSession::ApplyTo(TPlayer& Player)
{
    // The exchange returns the old flag: the first apply keeps the first start's choice hidden,
    // and any later apply (the user's OK) makes it theirs.
    if (std::exchange(FApplied, true))
        FSynthByFirstStart = false;
    return Shown(Player.ApplySettings(FInEffect, FDevices));
}

TPlayerErrors TSettingsSession::RefreshDevices(TPlayer* Player)
{
    FDevices = TDeviceNames::Listed();
    // Without a player only the listing changes, so there is nothing to show.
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
    // Marked before the write, so a failed write is not tried again at a second close.
    FWritten = true;
    FSaved = WriteSettingsFile(Complete(Window), FClosingBySignal ? TErrorReport::StandardError : TErrorReport::Box);
}
