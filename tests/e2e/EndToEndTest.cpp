// The program run as a user runs it: a JACK server with the dummy driver, two
// recording clients chosen as Port A and Port B in config.xml (four for a matrix
// of four ports), songs on the command line, then SIGTERM; and a first start
// that plays on the built-in synthesizer, rendering to a WAV file.
#include "JackPeer.h"
#include "Program.h"
#include "RecordedSong.h"
#include "SmfBytes.h"
#include "WavLevels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace {

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        ConfigFile = TProgram::ConfigFolder(Home.path()) + "/Marvessa/Bivoxa OEM/config.xml";
    }

    // Starts the program with Arguments; it stays running until Terminate. The
    // device system is the test's own (JACK) unless Overrides name another.
    void Start(const QStringList& Arguments, const TProgram::TVariables& Overrides = {}) { Program.Start(Arguments, Overrides); }
    // The same with arguments as the system's bytes.
    void Start(const std::vector<std::string>& Arguments) { Program.Start(Arguments); }
    // SIGTERM, then the exit status; -1 when the program hung and was killed.
    int Terminate() { return Program.Terminate(); }

    // Waits until the program has installed its own SIGTERM handler.
    bool WaitUntilSigtermIsCaught() { return Program.WaitUntilSigtermIsCaught(std::chrono::seconds(20)); }

    QTemporaryDir Home;
    QString ConfigFile;
    TProgram Program{Home.path()};
};

} // namespace

// Also under a name that is not UTF-8 (0xB3 is "ł" in Windows-1250): the path is passed on as the system's bytes.
TEST_F(EndToEnd, ASongOnTheCommandLinePlaysThroughTheSplitThenSigtermCloses)
{
    for (const std::string SongName : {"song.mid", "pi\xB3ka.mid"}) {
        SCOPED_TRACE(SongName);
        TJackPeer SynthA("recorder-a"), SynthB("recorder-b");
        WriteFile(ConfigFile, Settings(SynthA.Name() + ":in", SynthB.Name() + ":in", false));
        const std::vector<int> Channels = {0, 1, 2, 3, 9, 15};
        const TBytes Bytes = Song(Channels, 6, 40);
        std::string SongFile = Home.path().toStdString();
        SongFile += '/';
        SongFile += SongName;
        std::ofstream(SongFile, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
        const TMessages ToA = Expected(Channels, 6, 40, true), ToB = Expected(Channels, 6, 40, false);
        const auto Before = QFileInfo(ConfigFile).lastModified();

        Start(std::vector<std::string>{SongFile});
        SynthA.WaitForEvents(ToA.size(), std::chrono::seconds(20));
        SynthB.WaitForEvents(ToB.size(), std::chrono::seconds(20));
        EXPECT_EQ(Terminate(), 0);
        std::remove(SongFile.c_str()); // Qt could not name a name that is not UTF-8 to remove it with Home

        EXPECT_EQ(SongPart(SynthA.Messages(), ToA.size()), ToA);
        EXPECT_EQ(SongPart(SynthB.Messages(), ToB.size()), ToB);
        // The settings were written again at the close, with the same ports.
        QFile Written(ConfigFile);
        ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
        const QByteArray Text = Written.readAll();
        EXPECT_TRUE(Text.contains("<PortAIndex>" + QByteArray::fromStdString(SynthA.Name()) + ":in</PortAIndex>"));
        EXPECT_TRUE(Text.contains("<SMFMask>245</SMFMask>"));
        EXPECT_TRUE(Text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Do not remove comment lines!"));
        EXPECT_GE(QFileInfo(ConfigFile).lastModified(), Before);
    }
}

TEST_F(EndToEnd, APlaylistWithAutostartPlaysEverySongInOrder)
{
    TJackPeer SynthA("recorder-a"), SynthB("recorder-b");
    WriteFile(ConfigFile, Settings(SynthA.Name() + ":in", SynthB.Name() + ":in", true));
    const std::vector<int> Channels = {0};
    QString PlayList = "[PlayList]\r\nName=Trzy utwory\r\n[Files]\r\n";
    TMessages ToA;
    for (int I = 0; I < 3; ++I) {
        const auto FirstNote = static_cast<uint8_t>(30 + 20 * I);
        const TBytes Bytes = Song(Channels, 2, FirstNote);
        const QString File = Home.filePath(QString("song%1.mid").arg(I));
        WriteFile(File, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
        PlayList += QString("Item%1=%2\r\n").arg(I).arg(File);
        // Only notes are compared: programs and controllers repeat as each song is chased.
        for (const auto& Message : Expected(Channels, 2, FirstNote, true))
            if ((Message[0] & 0xE0) == 0x80)
                ToA.push_back(Message);
    }
    const QString PlayListFile = Home.filePath("three.dpp");
    WriteFile(PlayListFile, PlayList.toUtf8());

    Start({PlayListFile});
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    TMessages Notes;
    while (Notes.size() < ToA.size() && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Notes.clear();
        for (const auto& Message : SynthA.Messages())
            if ((Message[0] & 0xE0) == 0x80)
                Notes.push_back(Message);
    }
    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(Notes, ToA);
}

// A playlist file whose entry remembers a transposition and a muted channel: the
// song named through it plays so, the drums untransposed, the muted channel's
// program and controller still passing.
TEST_F(EndToEnd, APlaylistEntryPlaysAsItRemembers)
{
    TJackPeer SynthA("recorder-a"), SynthB("recorder-b");
    WriteFile(ConfigFile, Settings(SynthA.Name() + ":in", SynthB.Name() + ":in", false));
    const std::vector<int> Channels = {0, 1, 9}; // Port A, Port B, Port B
    const TBytes Bytes = Song(Channels, 3, 40);
    const QString SongFile = Home.filePath("remembered.mid");
    WriteFile(SongFile, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
    const QString PlayListFile = Home.filePath("remembered.dpp");
    WriteFile(PlayListFile, ("[PlayList]\r\nName=Zapamiętana\r\n[Files]\r\nItem0=" + SongFile
                                + "\r\n[Item0]\r\nTranspose=3\r\nMuted=2\r\n")
                                .toUtf8());
    // Port A: channel 1 three semitones up. Port B: channel 2's Note Ons dropped (its Note
    // Offs pass, under the transposition), the drums as written.
    const auto Shifted = [](TMessages Messages, int Channel, int Semitones) {
        for (auto& Message : Messages)
            if ((Message[0] & 0x0F) == Channel && (Message[0] & 0xE0) == 0x80)
                Message[1] = static_cast<uint8_t>(Message[1] + Semitones);
        return Messages;
    };
    const TMessages ToA = Shifted(Expected(Channels, 3, 40, true), 0, 3);
    TMessages ToB;
    for (const auto& Message : Shifted(Expected(Channels, 3, 40, false), 1, 3))
        if (Message[0] != 0x91)
            ToB.push_back(Message);
    const std::vector<uint8_t> MutedSilence = {0xB1, 120, 0}; // the channel muted as the song opens

    Start({PlayListFile});
    SynthA.WaitForEvents(ToA.size(), std::chrono::seconds(20));
    SynthB.WaitForEvents(ToB.size() + 1, std::chrono::seconds(20));
    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(SongPart(SynthA.Messages(), ToA.size()), ToA);
    TMessages AtB = SynthB.Messages();
    const auto Silence = std::find(AtB.begin(), AtB.end(), MutedSilence);
    ASSERT_NE(Silence, AtB.end());
    AtB.erase(Silence);
    EXPECT_EQ(SongPart(AtB, ToB.size()), ToB);
}

// A playlist file whose entry remembers a loop: the song named through it plays
// on to the loop's end, then goes round its section again and again.
TEST_F(EndToEnd, APlaylistEntrysLoopRepeatsItsSection)
{
    TJackPeer SynthA("recorder-a"), SynthB("recorder-b");
    WriteFile(ConfigFile, Settings(SynthA.Name() + ":in", SynthB.Name() + ":in", false));
    const uint8_t FirstNote = 50;
    const TBytes Bytes = Song({0}, 6, FirstNote); // a quarter note each quarter, a quarter lasting 0.25 s
    const QString SongFile = Home.filePath("looped.mid");
    WriteFile(SongFile, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
    const QString PlayListFile = Home.filePath("looped.dpp");
    WriteFile(PlayListFile, ("[PlayList]\r\nName=Pętla\r\n[Files]\r\nItem0=" + SongFile
                                + "\r\n[Item0]\r\nLoopStart=192\r\nLoopEnd=384\r\nLoop=1\r\n")
                                .toUtf8());
    const auto NoteOns = [&SynthA] {
        std::vector<int> Keys;
        for (const auto& Message : SynthA.Messages())
            if (Message.size() == 3 && Message[0] == 0x90 && Message[2] != 0)
                Keys.push_back(Message[1] - FirstNote);
        return Keys;
    };
    Start({PlayListFile});
    const std::vector<int> Expected = {0, 1, 2, 3, 2, 3, 2, 3}; // quarters 3 and 4 are the loop's
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (NoteOns().size() < Expected.size() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Terminate(), 0);
    const std::vector<int> Played = NoteOns();
    ASSERT_GE(Played.size(), Expected.size());
    EXPECT_EQ(std::vector<int>(Played.begin(), Played.begin() + static_cast<std::ptrdiff_t>(Expected.size())), Expected);
}

namespace {

constexpr int Recorders = 4;

// Four recording clients, Port A to Port D.
class EndToEndMatrix : public EndToEnd {
protected:
    void WriteSettingsWith(const QByteArray& MoreOutputs)
    {
        QByteArray More;
        for (size_t Port = 2; Port < Synths.size(); ++Port)
            More += "<Port" + QByteArray(1, static_cast<char>('A' + Port)) + "Index>" + QByteArray::fromStdString(Synths[Port].Name())
                + ":in</Port" + QByteArray(1, static_cast<char>('A' + Port)) + "Index>";
        WriteFile(ConfigFile, Settings(Synths[0].Name() + ":in", Synths[1].Name() + ":in", false, More + MoreOutputs));
    }

    // Plays Tracks from the command line and compares what each recorder received
    // with what Mine says belongs to its port.
    void PlayAndCompare(const std::vector<TTrackSpec>& Tracks, const std::function<bool(const TTrackSpec&, int Port)>& Mine)
    {
        const int Quarters = 2;
        const uint8_t FirstNote = 30;
        const std::vector<TTrackSpec> Numbered = NumberedTracks(Tracks);
        const TBytes Bytes = SongOfTracks(Numbered, Quarters, FirstNote);
        const QString SongFile = Home.filePath("song.mid");
        WriteFile(SongFile, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
        std::array<TMessages, Recorders> Expected;
        for (int Port = 0; Port < Recorders; ++Port)
            Expected[static_cast<size_t>(Port)]
                = ExpectedOfTracks(Numbered, Quarters, FirstNote, [&](const TTrackSpec& Track) { return Mine(Track, Port); });
        Start({SongFile});
        for (size_t Port = 0; Port < Synths.size(); ++Port)
            Synths[Port].WaitForEvents(std::max<size_t>(Expected[Port].size(), 1), std::chrono::seconds(Expected[Port].empty() ? 3 : 20));
        for (size_t Port = 0; Port < Synths.size(); ++Port) // each port under its role's name
            EXPECT_EQ(Synths[Port].Senders(), std::vector<std::string>{std::string("Bivoxa:Port ") + static_cast<char>('A' + Port)});
        EXPECT_EQ(Terminate(), 0);
        for (size_t Port = 0; Port < Synths.size(); ++Port) {
            const TMessages Received = Synths[Port].Messages();
            EXPECT_EQ(SongPart(Received, Expected[Port].size()), Expected[Port]) << "Port " << static_cast<char>('A' + Port);
            for (size_t Index = Expected[Port].size(); Index < Received.size(); ++Index) // the close's clean-up
                EXPECT_TRUE((Received[Index][0] & 0xF0) == 0xB0 || (Received[Index][0] & 0xF0) == 0x80)
                    << "Port " << static_cast<char>('A' + Port) << " received more of the song";
        }
    }

    std::array<TJackPeer, Recorders> Synths{TJackPeer("recorder-a"), TJackPeer("recorder-b"), TJackPeer("recorder-c"), TJackPeer("recorder-d")};
};

// Sixteen tracks, channel n + 1 on the port the letter names; port 0 first, then port 1.
std::vector<TTrackSpec> ThirtyTwoChannels()
{
    std::vector<TTrackSpec> Tracks;
    for (int Port = 0; Port < 2; ++Port)
        for (int Channel = 0; Channel < 16; ++Channel)
            Tracks.push_back({Channel, Port});
    return Tracks;
}

} // namespace

// Each channel on its ports of the matrix, a layered one on each.
TEST_F(EndToEndMatrix, ASixteenChannelSongOnAFourPortMatrix)
{
    const char* const Matrix = "A,B,C,D,A,B,C,D,AB,CD,A,B,C,D,ABCD,A";
    WriteSettingsWith(QByteArray("<ChannelPorts>") + Matrix + "</ChannelPorts>");
    const QStringList Entries = QString(Matrix).split(',');
    std::vector<TTrackSpec> Tracks;
    for (int Channel = 0; Channel < 16; ++Channel)
        Tracks.push_back({Channel, -1});
    PlayAndCompare(Tracks, [&](const TTrackSpec& Track, int Port) {
        return Entries[Track.Channel].contains(QChar(static_cast<char16_t>('A' + Port)));
    });
}

// Ports 0 and 1 named by the tracks: with the option on, each half of the song on its port.
TEST_F(EndToEndMatrix, AThirtyTwoChannelSongPlaysOnThePortsItNames)
{
    WriteSettingsWith("<ChannelPorts>D,D,D,D,D,D,D,D,D,D,D,D,D,D,D,D</ChannelPorts>");
    PlayAndCompare(ThirtyTwoChannels(), [](const TTrackSpec& Track, int Port) { return Track.Port == Port; });
}

// With the option off the matrix takes both halves: each channel's two tracks on its port.
TEST_F(EndToEndMatrix, AThirtyTwoChannelSongTakesTheMatrixWithTheOptionOff)
{
    WriteSettingsWith("<ChannelPorts>C,D,A,B,C,D,A,B,C,D,A,B,C,D,A,B</ChannelPorts><SongPorts>0</SongPorts>");
    PlayAndCompare(ThirtyTwoChannels(), [](const TTrackSpec& Track, int Port) { return (Track.Channel + 2) % 4 == Port; });
}

namespace {

const char* const DefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int NoteSpacingMs = 250;

// A xylophone note every quarter (250 ms at 96 ppqn), each sounding for its second
// half: sharp onsets out of silence, the first one too, as the song starts at once.
TBytes XylophoneSong(int Notes)
{
    TBytes Events = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xC0, 13};
    for (int I = 0; I < Notes; ++I) {
        const auto Note = static_cast<uint8_t>(60 + 2 * I);
        Events.insert(Events.end(), {48, 0x90, Note, 110, 48, 0x80, Note, 0x00});
    }
    Events.insert(Events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return Concat({Header(0, 1, 96), Track(Events)});
}

// Loudness per millisecond of what the program has rendered so far.
std::vector<double> RenderedLevels(const QString& WavFile)
{
    return Wav::MillisecondLevels(Wav::Read(WavFile.toStdString()).Samples);
}

} // namespace

TEST_F(EndToEnd, AFirstStartPlaysTheSongOnTheBuiltInSynthesizer)
{
    if (!QFileInfo::exists(DefaultSoundFont))
        GTEST_SKIP() << "no default General MIDI sound font";
    const TBytes Bytes = XylophoneSong(8);
    const QString SongFile = Home.filePath("song.mid");
    WriteFile(SongFile, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
    const QString WavFile = Home.filePath("song.wav");
    const int Heard = 4; // the song's first notes, checked one by one

    Start({SongFile}, {{"BIVOXA_MIDI_API", "loopback"}, {"BIVOXA_LOOPBACK_SYNTH", "1"},
                          {"BIVOXA_SYNTH_AUDIO", "file:" + WavFile.toStdString()}});
    // The program loads the sound font, then plays: wait until the first notes are in the file.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::vector<double> Levels = RenderedLevels(WavFile);
        if (Wav::FirstSound(Levels) + Heard * NoteSpacingMs + 100 < Levels.size()
            || std::chrono::steady_clock::now() > Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(Terminate(), 0);

    const Wav::TFile File = Wav::Read(WavFile.toStdString());
    EXPECT_EQ(File.DataBytes, File.FileBytes - 44) << "the file was finished at the close";
    const std::vector<double> Levels = Wav::MillisecondLevels(File.Samples);
    const size_t First = Wav::FirstSound(Levels);
    ASSERT_LT(First + Heard * NoteSpacingMs, Levels.size()) << "the song's first notes are not in the file";
    // The window ends half a note after the last note heard: the next note starts
    // right at First + Heard notes when the first one came a little late.
    const double WindowEnd = static_cast<double>(First) + (Heard - 0.5) * NoteSpacingMs;
    std::vector<double> Onsets;
    for (double Onset : Wav::Onsets(Levels))
        if (Onset >= static_cast<double>(First) && Onset < WindowEnd)
            Onsets.push_back(Onset - static_cast<double>(First));
    ASSERT_EQ(Onsets.size(), static_cast<size_t>(Heard));
    for (int I = 0; I < Heard; ++I)
        EXPECT_NEAR(Onsets[static_cast<size_t>(I)], I * NoteSpacingMs, 20) << "note " << I;
    QFile Written(ConfigFile);
    ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
    const QByteArray Text = Written.readAll();
    EXPECT_TRUE(Text.contains("<PortAIndex>Syntezator wbudowany</PortAIndex>"));
    EXPECT_TRUE(Text.contains("<PortBIndex>Syntezator wbudowany</PortBIndex>"));
}

// The read-error box of a broken config.xml is up when SIGTERM comes: the box
// gives way, the program closes, the broken file stays aside and the defaults are written.
TEST_F(EndToEnd, SigtermWhileTheSettingsReadErrorBoxShowsCloses)
{
    const QByteArray Broken = "<?xml version=\"1.0\"?>\r\n<!--Bivoxa OEM-->\r\n<Settings><WindowSettings>";
    WriteFile(ConfigFile, Broken);
    Start(QStringList{});
    ASSERT_TRUE(WaitUntilSigtermIsCaught());
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFileInfo::exists(ConfigFile + ".bad") && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the box is up by now
    EXPECT_EQ(Terminate(), 0);
    QFile Aside(ConfigFile + ".bad");
    ASSERT_TRUE(Aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(Aside.readAll(), Broken);
    QFile Written(ConfigFile);
    ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Written.readAll().contains("<SMFMask>65535</SMFMask>"));
}

// config.xml is a folder: it can be neither read nor written. SIGTERM still
// closes the program, which tells of the lost settings by its exit status.
TEST_F(EndToEnd, SigtermWithSettingsThatCannotBeWrittenExitsWithAFailure)
{
    ASSERT_TRUE(QDir().mkpath(ConfigFile));
    Start(QStringList{});
    ASSERT_TRUE(WaitUntilSigtermIsCaught());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the read-error box is up by now
    const int Status = Terminate();
    EXPECT_NE(Status, -1) << "the program did not close";
    EXPECT_NE(Status, 0);
    EXPECT_LT(Status, 128) << "the program was killed instead of closing";
    EXPECT_TRUE(QFileInfo(ConfigFile).isDir());
}
