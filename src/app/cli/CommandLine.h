// The program's command line, GNU style: long options with their value as the
// next word or after "=", "--" ending the options, -h and -V. Without a command
// the words are the files the window opens; a command runs without a display:
// the help, the version, the device list, the player without a window, or the
// rendering of a song to an audio file.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class TCommandKind { Window, Help, Version, ListDevices, Headless, Render, Invalid };

// What the player without a window is told; what is not given comes from config.xml.
struct THeadlessOptions {
    std::optional<QString> PortA; // a device name; empty: none ("(Brak)")
    std::optional<QString> PortB;
    std::optional<uint16_t> Mask; // bit n: channel n + 1 goes to Port A, else to Port B
    QStringList Inputs;           // the MIDI In devices; none given: config.xml's
    QStringList Files;            // songs and .dpp playlists, in the order given
};

struct TCommandLine {
    TCommandKind Kind = TCommandKind::Window;
    QStringList Files;           // Window: the files to open
    THeadlessOptions Headless;   // Headless
    QStringList RenderArguments; // Render: every word, in order
    QString Error;               // Invalid: the one line that says what is wrong
};

// Words: the program's arguments, its name left out. A command is named before
// any "--"; without one, the words are the window's: its toolkit's own options
// (-platform, -style, ...) are passed over and the rest are files.
TCommandLine ParseCommandLine(const QStringList& Words);

// What --help and --version print.
QString HelpText();
QString VersionText();

// The exit status of a command line that cannot be run as given.
constexpr int UsageExitStatus = 2;
