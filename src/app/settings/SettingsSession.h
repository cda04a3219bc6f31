// The settings of one run of the program: config.xml read at the start (a first
// start takes its defaults; an unreadable file is set aside), the settings in
// effect and the device listing they are applied over, and config.xml written
// from them once, at the close.
#pragma once

#include "playback/PlayerError.h"
#include "settings/Settings.h"

class TPlayer;

// What only the main window knows of the settings: its placement, the last
// folders, its three options and the master volume.
struct TWindowSettings {
    TWindowPlacement Placement;
    QString LastOpenFolder;
    QString LastSaveFolder;
    bool Auto = false;
    bool Random = false;
    bool Repeat = false;
    int Volume = TSettings::FullVolume;
};

// How a run uses config.xml: the window reads it and writes it at the close; the
// player without a window only reads it, and leaves a file it cannot read as it is.
enum class TSettingsUse { ReadAndWrite, ReadOnly };

class TSettingsSession {
public:
    // Lists the devices and reads config.xml; reading to write, an unreadable file
    // is set aside and its box shown, reading only, ReadError tells why.
    explicit TSettingsSession(TSettingsUse Use = TSettingsUse::ReadAndWrite);

    // As config.xml gave them at the start, over the defaults.
    const TSettings& Stored() const { return FStored; }
    // The devices, inputs, mask, sound font and sysex option the controller was last given.
    const TSettings& InEffect() const { return FInEffect; }
    void SetInEffect(const TSettings& Value) { FInEffect = Value; }
    // The device listing the settings are applied over.
    const TDeviceNames& Devices() const { return FDevices; }

    // The controller applies the settings in effect; returns the failures to show.
    // The first start's choice of the built-in synthesizer was not the user's: it
    // stays chosen when it cannot open, and until an apply after the start's first
    // (the user's OK) makes it theirs, its failures are shown by the controller's
    // port states only, not in boxes.
    TPlayerErrors ApplyTo(TPlayer& Player);
    // The devices are listed afresh; the controller, when there is one, applies the
    // settings in effect over the new listing, opening a device that came back.
    TPlayerErrors RefreshDevices(TPlayer* Player);
    // The controller's failures to show: none while the ports are on the first start's choice.
    TPlayerErrors Shown(const TPlayerErrors& Errors) const;

    // The settings in effect with the window's own.
    TSettings Complete(const TWindowSettings& Window) const;
    // The close was asked for by SIGTERM or SIGINT: a write error goes to standard
    // error, not to a box no one may be there to answer.
    void SetClosingBySignal() { FClosingBySignal = true; }
    // Writes config.xml from Complete(Window), once; never over an unreadable file
    // that could not be set aside.
    void WriteAtClose(const TWindowSettings& Window);
    // False when the write at the close failed.
    bool Saved() const { return FSaved; }
    // Read only: why config.xml could not be read (its settings are the defaults); empty when it could.
    const QString& ReadError() const { return FReadError; }

private:
    // config.xml read over the defaults, without a write: an unreadable file stays as it is.
    TSettingsRead ReadOnly();

    TDeviceNames FDevices;
    TSettings FStored;
    TSettings FInEffect;
    QString FReadError;

    bool FMayWrite = true;
    bool FSynthByFirstStart = false; // the ports are on the first start's choice, not yet the user's
    bool FApplied = false;
    bool FClosingBySignal = false;
    bool FWritten = false;
    bool FSaved = true;
};
