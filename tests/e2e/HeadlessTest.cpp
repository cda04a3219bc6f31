// The player without a window run as a script or a stage rig runs it: a JACK
// server with the dummy driver, two recording clients as Port A and Port B, and
// `bivoxa --headless`, which plays what it is given through the split, passes
// MIDI In through, ends by itself after the last song, and stops at SIGTERM with
// nothing left sounding, never writing config.xml.
#include "JackPeer.h"
#include "Program.h"
#include "RecordedSong.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 20s; // a hang guard, not a measure of speed

QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QByteArray AsBytes(const TBytes& Bytes) { return {reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())}; }

bool IsNoteOn(const std::vector<uint8_t>& Message) { return Message.size() == 3 && (Message[0] & 0xF0) == 0x90 && Message[2] != 0; }

bool IsNoteOff(const std::vector<uint8_t>& Message)
{
    return Message.size() == 3 && ((Message[0] & 0xF0) == 0x80 || ((Message[0] & 0xF0) == 0x90 && Message[2] == 0));
}

// The notes a port was left sounding: each Note On not followed by its Note Off.
std::set<std::pair<int, int>> Sounding(const TMessages& Messages)
{
    std::map<std::pair<int, int>, int> Count;
    for (const auto& Message : Messages) {
        const std::pair<int, int> Key{Message[0] & 0x0F, Message.size() > 1 ? Message[1] : 0};
        if (IsNoteOn(Message))
            ++Count[Key];
        else if (IsNoteOff(Message))
            Count[Key] = 0;
    }
    std::set<std::pair<int, int>> Left;
    for (const auto& [Key, Ons] : Count)
        if (Ons > 0)
            Left.insert(Key);
    return Left;
}

// The channels sent All Notes Off after the port's last Note On.
std::set<int> AllNotesOffAfterTheLastNote(const TMessages& Messages)
{
    std::set<int> Channels;
    for (const auto& Message : Messages) {
        if (IsNoteOn(Message))
            Channels.clear();
        else if (Message.size() == 3 && (Message[0] & 0xF0) == 0xB0 && Message[1] == 123)
            Channels.insert(Message[0] & 0x0F);
    }
    return Channels;
}

std::set<int> EveryChannel()
{
    std::set<int> Channels;
    for (int Channel = 0; Channel < 16; ++Channel)
        Channels.insert(Channel);
    return Channels;
}

class Headless : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        ConfigFile = TProgram::ConfigFolder(Home.path()) + "/Marvessa/Bivoxa OEM/config.xml";
        ErrorFile = Home.filePath("stderr.txt");
        OutputFile = Home.filePath("stdout.txt");
        Program.CaptureOutput(OutputFile, ErrorFile);
    }

    // config.xml with the recorders the other way round and every channel on Port A:
    // what the command line names must win over it.
    void WriteCrossedSettings()
    {
        ConfigBytes = Settings(SynthB.Name() + ":in", SynthA.Name() + ":in", false).replace("<SMFMask>245<", "<SMFMask>65535<");
        WriteFile(ConfigFile, ConfigBytes);
    }

    QStringList PortOptions() const
    {
        return {"--port-a", QString::fromStdString(SynthA.Name() + ":in"), "--port-b=" + QString::fromStdString(SynthB.Name() + ":in"),
            "--mask", QString::number(Mask, 16)};
    }

    QString WriteSong(const QString& Name, const TBytes& Bytes)
    {
        const QString Path = Home.filePath(Name);
        WriteFile(Path, AsBytes(Bytes));
        return Path;
    }

    QTemporaryDir Home;
    QString ConfigFile, ErrorFile, OutputFile;
    QByteArray ConfigBytes;
    TProgram Program{Home.path()};
    TJackPeer SynthA{"recorder-a"}, SynthB{"recorder-b"};
};

} // namespace

// Every event on its port, as the mask splits the channels, then the end by itself.
TEST_F(Headless, ASongPlaysThroughTheSplitOnTheNamedPortsAndTheProgramEnds)
{
    WriteCrossedSettings();
    const std::vector<int> Channels = {0, 1, 2, 3, 9, 15};
    const QString SongFile = WriteSong("song.mid", Song(Channels, 4, 40));
    const TMessages ToA = Expected(Channels, 4, 40, true), ToB = Expected(Channels, 4, 40, false);

    Program.Start(QStringList{"--headless"} + PortOptions() + QStringList{SongFile});
    EXPECT_EQ(Program.WaitForExit(Patience), 0) << FileBytes(ErrorFile).toStdString();

    for (const auto& [Received, Wanted] : {std::pair{SynthA.Messages(), ToA}, std::pair{SynthB.Messages(), ToB}}) {
        EXPECT_EQ(SongPart(Received, Wanted.size()), Wanted);
        for (size_t Index = Wanted.size(); Index < Received.size(); ++Index) // the end's clean-up
            EXPECT_TRUE((Received[Index][0] & 0xF0) == 0xB0 || IsNoteOff(Received[Index])) << "more of the song after its end";
    }
    EXPECT_EQ(FileBytes(ConfigFile), ConfigBytes) << "config.xml was written";
    EXPECT_EQ(FileBytes(ErrorFile), QByteArray());
}

// A song, then a playlist of two: all three in the order given, each once.
TEST_F(Headless, SongsAndPlaylistsPlayInTheOrderGiven)
{
    WriteCrossedSettings();
    TMessages Notes;
    QStringList Songs;
    for (int Number = 0; Number < 3; ++Number) {
        const auto FirstNote = static_cast<uint8_t>(30 + 20 * Number);
        Songs << WriteSong(QString("song%1.mid").arg(Number), Song({0}, 2, FirstNote));
        for (const auto& Message : Expected({0}, 2, FirstNote, true))
            if (IsNoteOn(Message) || IsNoteOff(Message))
                Notes.push_back(Message);
    }
    const QString PlayList = Home.filePath("two.dpp");
    WriteFile(PlayList, ("[PlayList]\r\nName=Dwa\r\n[Files]\r\nItem0=" + Songs[1] + "\r\nItem1=" + Songs[2] + "\r\n").toUtf8());

    Program.Start(QStringList{"--headless"} + PortOptions() + QStringList{Songs[0], PlayList});
    EXPECT_EQ(Program.WaitForExit(Patience), 0) << FileBytes(ErrorFile).toStdString();

    TMessages Played;
    for (const auto& Message : SynthA.Messages())
        if (IsNoteOn(Message) || IsNoteOff(Message))
            Played.push_back(Message);
    EXPECT_EQ(Played, Notes);
}

// SIGTERM while notes sound on both ports: each of them is ended, every channel is
// sent All Notes Off, and the exit status is 0.
TEST_F(Headless, SigtermMidSongEndsEveryNoteOnEveryPort)
{
    WriteCrossedSettings();
    const QString SongFile = WriteSong("long.mid", Song({0, 1, 2, 3}, 60, 40)); // 15 s, a note always sounding on each channel

    Program.Start(QStringList{"--headless"} + PortOptions() + QStringList{SongFile});
    ASSERT_TRUE(Program.WaitUntilSigtermIsCaught(Patience));
    SynthA.WaitForEvents(20, Patience);
    SynthB.WaitForEvents(20, Patience);
    ASSERT_FALSE(Sounding(SynthA.Messages()).empty()) << "SIGTERM came before the song played";
    EXPECT_EQ(Program.Terminate(), 0);

    for (TJackPeer* Synth : {&SynthA, &SynthB}) {
        Synth->WaitForEvents(SIZE_MAX, 500ms); // what the close sent has arrived
        EXPECT_EQ(Sounding(Synth->Messages()), (std::set<std::pair<int, int>>{})) << Synth->Name();
        EXPECT_EQ(AllNotesOffAfterTheLastNote(Synth->Messages()), EveryChannel()) << Synth->Name();
    }
    EXPECT_EQ(FileBytes(ConfigFile), ConfigBytes) << "config.xml was written";
}

// Without files the player passes MIDI In through the split until it is stopped;
// the notes held then are ended.
TEST_F(Headless, MidiInPassesThroughTheSplitUntilSigterm)
{
    WriteCrossedSettings();
    TJackPeer Keyboard("keyboard");
    Program.Start(QStringList{"--headless", "--input", QString::fromStdString(Keyboard.Name() + ":out")} + PortOptions());
    ASSERT_TRUE(Program.WaitUntilSigtermIsCaught(Patience));
    const auto Deadline = std::chrono::steady_clock::now() + Patience;
    while ((SynthA.Senders().empty() || SynthB.Senders().empty()) && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(20ms);
    // The input opens before the ports; sent until it arrives, as the connection may lag the ports'.
    const std::vector<uint8_t> ToA = {0x90, 60, 100}, ToB = {0x91, 62, 100}; // channel 1 to Port A, channel 2 to Port B
    while (Sounding(SynthB.Messages()).empty() && std::chrono::steady_clock::now() < Deadline) {
        Keyboard.Send(ToA);
        Keyboard.Send(ToB);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(Sounding(SynthA.Messages()), (std::set<std::pair<int, int>>{{0, 60}}));
    EXPECT_EQ(Sounding(SynthB.Messages()), (std::set<std::pair<int, int>>{{1, 62}}));
    EXPECT_EQ(Program.Terminate(), 0);

    for (TJackPeer* Synth : {&SynthA, &SynthB}) {
        Synth->WaitForEvents(SIZE_MAX, 500ms);
        EXPECT_EQ(Sounding(Synth->Messages()), (std::set<std::pair<int, int>>{})) << Synth->Name();
    }
}

// The devices as the settings window names them: the recorders' ports, never the program's own.
TEST_F(Headless, ListDevicesNamesTheJackPorts)
{
    Program.Start(QStringList{"--list-devices"});
    ASSERT_EQ(Program.WaitForExit(Patience), 0);
    const QStringList Lines = QString::fromUtf8(FileBytes(OutputFile)).split('\n');
    const qsizetype Inputs = Lines.indexOf("Wejścia MIDI:");
    ASSERT_EQ(Lines.value(0), "Wyjścia MIDI:");
    ASSERT_GT(Inputs, 0);
    for (const TJackPeer* Synth : {&SynthA, &SynthB}) {
        const qsizetype Output = Lines.indexOf(QString::fromStdString(Synth->Name() + ":in"));
        const qsizetype Input = Lines.indexOf(QString::fromStdString(Synth->Name() + ":out"));
        EXPECT_TRUE(Output > 0 && Output < Inputs) << Synth->Name();
        EXPECT_GT(Input, Inputs) << Synth->Name();
    }
    EXPECT_FALSE(Lines.join('\n').contains("Bivoxa:"));
}
