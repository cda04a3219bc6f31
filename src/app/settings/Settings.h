// The settings as a value: what the settings window produces, what the main
// window and the controller apply, and what config.xml is written from.
#pragma once

#include "ChannelSplit.h"
#include "platform/SynthEffects.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TXmlDocument;

extern const char* const NoDevice; // the first entry of a port list: no device

// A port's letter, "A" for port 0, and its name, "Port A".
QString PortLetter(int Port);
QString PortName(int Port);

// <application-data folder>/Marvessa/Bivoxa OEM/config.xml, computed at program start.
QString& SettingsFileName();
void InitSettingsFileName();

// The devices as the device layer lists them now; a device's index is its id in the layer until the next listing.
struct TDeviceNames {
    QStringList Inputs;
    QStringList Outputs;

    static TDeviceNames Listed();
};

// The main window's outer rectangle (frame included) in its normal state, as
// stored; -1 where the file has no usable value. Maximized: it was closed maximized.
struct TWindowPlacement {
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;
    bool Maximized = false;

    bool operator==(const TWindowPlacement&) const = default;
};

struct TSettings {
    TWindowPlacement MainWindow;
    QString LastOpenFolder;
    QString LastSaveFolder;
    bool Auto = false;
    bool Random = false;
    bool Repeat = false;
    // With Autostart, the wait before the next song; "Przerwa".
    static constexpr int MaxSongGapSeconds = 30;
    int SongGapSeconds = 0;

    // Devices by name, kept while they are missing so that they are used again when they come back.
    QStringList ActiveInputs; // the ticked MIDI In devices
    QString PortA;            // the output device; empty: none
    QString PortB;
    QStringList MorePorts;    // Port C, Port D, ... in use, in order: at most six devices (empty: none)
    // The ports each channel goes to, channel 1 first: only ports in use, at least one each.
    TChannelPorts ChannelPorts = ChannelPortsOfMask(0xFFFF);
    bool SongPorts = true;  // a song whose tracks name two or more ports plays each track on its port
    QString SoundFont;      // the built-in synthesizer's; empty: the system's default General MIDI one
    TSynthEffects Effects;  // the built-in synthesizer's reverb and chorus, live and in renders
    bool SendSysex = false; // a song's system-exclusive events go to Port A (a song port's to that port)
    static constexpr int FullVolume = 100;
    int Volume = FullVolume; // the master volume in percent: the synthesizer's gain, a master volume message to other devices
    bool SongLoops = true;  // the loop a song marks for itself becomes its A and B marks
    bool CountIn = false;   // a bar of clicks before a song started from its beginning; "Odliczanie"

    // Port A, Port B and the others in use: each port's device.
    QStringList Ports() const { return QStringList{PortA, PortB} + MorePorts; }

    bool operator==(const TSettings&) const = default;
};

// The defaults: no input, no output, Port A and Port B in use, every channel to Port A.
TSettings DefaultSettings();
// The defaults of a first start, before any settings file: both ports on the
// built-in synthesizer where these devices list it, so that a song makes sound at once.
TSettings FirstStartSettings(const TDeviceNames& Devices);
// No settings file has been written yet.
bool IsFirstStart();

// The settings the document holds over Defaults; a document that is not ours changes nothing.
TSettings SettingsFromDocument(const TXmlDocument& Document, const TSettings& Defaults);
TXmlDocument SettingsDocument(const TSettings& Settings);

// Where a settings file that could not be read is kept: config.xml.bad beside it.
QString UnreadableSettingsFileName();

// What reading the settings file gave: the settings, and whether the close may
// write the file (not over an unreadable file that could not be set aside).
// A settings file is a few kilobytes; a larger one than this is taken as unreadable.
constexpr int MaxSettingsFileBytes = 1 << 20;

struct TSettingsRead {
    TSettings Settings;
    bool MayWrite = true;
};

// The first line of the message that the settings file could not be read.
extern const char* const SettingsReadFailure;

// The settings file read over Defaults, nothing else touched: a missing file
// changes nothing, an unreadable one throws why.
TSettings LoadSettingsFile(const TSettings& Defaults);
// Reads the settings file over Defaults; a missing file changes nothing, an
// unreadable one is renamed to UnreadableSettingsFileName (replacing an older
// one) and reported in a box; should the rename fail, the file is left to be.
TSettingsRead ReadSettingsFile(const TSettings& Defaults);

// How a failure to write the settings is told: in a box, or, at a close asked
// for by a signal, where no one may be there to click, on standard error.
// The log has it either way.
enum class TErrorReport { Box, StandardError };

// Writes the settings file; a failure keeps the old file and returns false.
bool WriteSettingsFile(const TSettings& Settings, TErrorReport Report);
