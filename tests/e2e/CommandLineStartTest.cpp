// The program's commands started as a script starts them, where there is no
// display: the help and the version, the device list over the loopback devices,
// the player without a window to the end of a song, and the mistakes, each told
// in one line on standard error with exit status 2.
#include "Program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 20s; // a hang guard, not a measure of speed

// One quarter note at 96 ppqn and 500 ms a quarter.
const QByteArray ShortSong = QByteArray::fromHex("4d546864 00000006 0000 0001 0060"
                                                 "4d54726b 0000000c 00903c64 60803c00 00ff2f00");

QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

class CommandLineStart : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        Program.CaptureOutput(Home.filePath("stdout.txt"), Home.filePath("stderr.txt"));
    }

    QString WriteHomeFile(const QString& Name, const QByteArray& Bytes)
    {
        QFile File(Home.filePath(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        return File.fileName();
    }

    // Runs the program to its end without a display (the window's toolkit would
    // abort on it) over the loopback devices; returns its exit status.
    int Run(const QStringList& Arguments, const TProgram::TVariables& Overrides = {})
    {
        TProgram::TVariables Variables = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
            {"BIVOXA_MIDI_API", "loopback"}};
        Variables.insert(Variables.end(), Overrides.begin(), Overrides.end());
        Program.Start(Arguments, Variables);
        return Program.WaitForExit(Patience);
    }

    QString Output() const { return QString::fromUtf8(FileBytes(Home.filePath("stdout.txt"))); }
    QString Errors() const { return QString::fromUtf8(FileBytes(Home.filePath("stderr.txt"))); }
    QString ConfigFile() const { return TProgram::ConfigFolder(Home.path()) + "/Marvessa/Bivoxa OEM/config.xml"; }

    QTemporaryDir Home;
    TProgram Program{Home.path()};
};

} // namespace

TEST_F(CommandLineStart, HelpAndVersionPrintOnStandardOutput)
{
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_TRUE(Output().contains("--headless")) << Output().toStdString();
    EXPECT_EQ(Errors(), QString());
    EXPECT_EQ(Run({"-V"}), 0);
    EXPECT_TRUE(Output().startsWith("Bivoxa OEM ")) << Output().toStdString();
    EXPECT_EQ(Output().count('\n'), 1);
}

// The built-in synthesizer is listed as the settings window lists it.
TEST_F(CommandLineStart, ListDevicesNamesEachDeviceUnderItsKind)
{
    EXPECT_EQ(Run({"--list-devices"}, {{"BIVOXA_LOOPBACK_SYNTH", "1"}}), 0);
    EXPECT_EQ(Output(), "Wyjścia MIDI:\nSyntezator wbudowany\nWejścia MIDI:\n");
    EXPECT_EQ(Errors(), QString());
}

TEST_F(CommandLineStart, EachMistakeIsOneLineAndExitStatusTwo)
{
    const QString Song = WriteHomeFile("song.mid", ShortSong);
    const QString Text = WriteHomeFile("notes.txt", "tekst");
    const QString Empty = WriteHomeFile("empty.dpp", "[PlayList]\r\nName=Pusta\r\n[Files]\r\nItem0=" + Home.filePath("gone.mid").toUtf8() + "\r\n");
    const struct {
        QStringList Arguments;
        const char* Told; // a word of the line
    } Cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--port-a", "X", Song}, "--headless"},
        {{"--headless", "--mask", "XYZ"}, "XYZ"},
        {{"--headless", Home.filePath("missing.mid")}, "missing.mid"},
        {{"--headless", Text}, "notes.txt"},
        {{"--headless", Empty}, "utworu"},
        {{"--headless", "--port-a", "Nieznane urządzenie", Song}, "Nieznane urządzenie"},
        {{"--headless", "--input=Nieznane wejście", Song}, "Nieznane wejście"},
        {{"--list-devices", Song}, "song.mid"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        EXPECT_EQ(Run(Case.Arguments), 2);
        EXPECT_EQ(Errors().count('\n'), 1) << Errors().toStdString();
        EXPECT_TRUE(Errors().startsWith("bivoxa: ") && Errors().contains(Case.Told)) << Errors().toStdString();
        EXPECT_EQ(Output(), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(ConfigFile()));
}

// A first start without a window: config.xml's defaults are used and nothing is written,
// neither the settings nor the playlist kept for the window's next start.
TEST_F(CommandLineStart, TheHeadlessPlayerEndsAfterItsSongAndWritesNothing)
{
    const QString Song = WriteHomeFile("song.mid", ShortSong);
    EXPECT_EQ(Run({"--headless", Song}), 0) << Errors().toStdString();
    EXPECT_EQ(Errors(), QString());
    EXPECT_FALSE(QFileInfo::exists(ConfigFile()));
    EXPECT_TRUE(QDir(TProgram::DataFolder(Home.path())).isEmpty());
}

// A song that cannot be played is told and passed over; the list plays on to its end, and
// the exit status says that not everything played. So too when the last song is the one.
TEST_F(CommandLineStart, ASongThatCannotPlayIsToldAndTheListGoesOn)
{
    const QString Broken = WriteHomeFile("zepsuty.mid", "MThd, ale nie całkiem");
    const QString Empty = WriteHomeFile("pusty.mid", QByteArray::fromHex("4d546864 00000006 0000 0001 0060 4d54726b 00000004 00ff2f00"));
    const QString Song = WriteHomeFile("song.mid", ShortSong);
    EXPECT_EQ(Run({"--headless", Broken, Song, Empty}), 1);
    const QStringList Lines = Errors().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 2) << Errors().toStdString();
    EXPECT_TRUE(Lines[0].startsWith(Broken + ": ")) << Lines[0].toStdString();
    EXPECT_EQ(Lines[1], Empty + ": Utwór nie zawiera zdarzeń");
}

// The window sets a config.xml it cannot read aside; the player without a window
// says so, plays on the defaults and leaves the file where it is, as it was.
TEST_F(CommandLineStart, AnUnreadableConfigIsToldAndLeftAsItIs)
{
    const QByteArray Broken = "<?xml version=\"1.0\"?>\r\n<!--Bivoxa OEM-->\r\n<Settings><WindowSettings>";
    QDir().mkpath(QFileInfo(ConfigFile()).path());
    QFile Config(ConfigFile());
    ASSERT_TRUE(Config.open(QIODevice::WriteOnly));
    Config.write(Broken);
    Config.close();
    const QString Song = WriteHomeFile("song.mid", ShortSong);
    EXPECT_EQ(Run({"--headless", Song}), 0);
    EXPECT_TRUE(Errors().startsWith("bivoxa: Podczas odczytu ustawień wystąpił błąd: ")) << Errors().toStdString();
    EXPECT_EQ(Errors().count('\n'), 1) << Errors().toStdString();
    EXPECT_EQ(FileBytes(ConfigFile()), Broken);
    EXPECT_FALSE(QFileInfo::exists(ConfigFile() + ".bad"));
}

namespace {

// A pseudo-terminal's two ends: the program writes to the one named, the test reads the other.
class TTerminal {
public:
    TTerminal() : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0)
            FName = QString::fromLocal8Bit(::ptsname(FMaster));
    }
    ~TTerminal() { ::close(FMaster); }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    const QString& Name() const { return FName; }
    // What the program has written so far.
    QByteArray Read()
    {
        QByteArray Text;
        char Buffer[4096];
        pollfd Ready{FMaster, POLLIN, 0};
        while (::poll(&Ready, 1, 0) > 0 && (Ready.revents & POLLIN) != 0) {
            const ssize_t Count = ::read(FMaster, Buffer, sizeof Buffer);
            if (Count <= 0)
                break;
            Text.append(Buffer, Count);
        }
        return Text;
    }

private:
    int FMaster;
    QString FName;
};

} // namespace

// On a terminal the position shows once a second in one line, redrawn in place,
// and is erased at the end.
TEST_F(CommandLineStart, OnATerminalThePositionShowsEverySecond)
{
    TTerminal Terminal;
    ASSERT_FALSE(Terminal.Name().isEmpty());
    // Five quarter notes at 500 ms a quarter: two and a half seconds.
    const QString Song = WriteHomeFile("piosenka.mid", QByteArray::fromHex("4d546864 00000006 0000 0001 0060"
                                                                            "4d54726b 00000020 00903c64 60803c00"
                                                                            "00903e64 60803e00 00904064 60804000"
                                                                            "00904164 60804100 00904364 60804300 00ff2f00"));
    Program.CaptureOutput(Home.filePath("stdout.txt"), Terminal.Name());
    QByteArray Shown;
    Program.Start(QStringList{"--headless", Song}, {{"BIVOXA_MIDI_API", "loopback"}});
    const auto Deadline = std::chrono::steady_clock::now() + Patience;
    int Status = -1;
    while (Status == -1 && std::chrono::steady_clock::now() < Deadline) {
        Status = Program.WaitForExit(100ms);
        Shown += Terminal.Read();
    }
    Shown += Terminal.Read();
    EXPECT_EQ(Status, 0);
    // Each status erased before the next one and at the end: the terminal is left as it was.
    const QRegularExpression Statuses(R"(^(\d\d:\d\d / 00:02  piosenka\r\x1b\[K){2,}$)");
    EXPECT_TRUE(Statuses.match(QString::fromUtf8(Shown)).hasMatch()) << Shown.toStdString();
}
