// The program's starts as the desktop makes them: one instance per user, a later
// start handing its files over, and the playlist kept from one run to the next.
// Devices are the in-process loopback ones: no sound is needed here.
#include "Eventually.h"
#include "Program.h"
#include "platform/ProfileFile.h"
#include "platform/SynthOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths read as text in a failure's report.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 20s; // a hang guard, not a measure of speed

// One quarter note at 96 ppqn: a header chunk and one track.
QByteArray SongBytes()
{
    return QByteArray::fromHex("4d546864 00000006 0000 0001 0060"
                               "4d54726b 0000000c 00903c64 60803c00 00ff2f00");
}

QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

class DesktopStart : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        ::setenv("BIVOXA_MIDI_API", "loopback", 1);
        for (const char* Name : {"pierwszy.mid", "drugi.mid", "trzeci.mid"}) {
            Songs << Home.filePath(Name);
            WriteFile(Songs.back(), SongBytes());
        }
    }

    // The first instance, once its event loop answers later starts: a later
    // start without files is answered, and it ends.
    void StartFirst(const QStringList& Arguments)
    {
        First.Start(Arguments);
        ASSERT_TRUE(First.WaitUntilListening(Patience));
        ASSERT_EQ(LaterStart({}), 0);
    }

    // The exit status of a later start, -1 when it did not end by itself.
    int LaterStart(const QStringList& Arguments)
    {
        TProgram Later(Home.path());
        Later.Start(Arguments);
        return Later.WaitForExit(Patience);
    }

    // A run that starts with Arguments and is closed by SIGTERM.
    void Run(const QStringList& Arguments)
    {
        StartFirst(Arguments);
        EXPECT_EQ(First.Terminate(), 0);
    }

    QString KeptPlayList() const { return TProgram::DataFolder(Home.path()) + "/Bivoxa/ostatnia.dpp"; }

    QStringList KeptSongs() const
    {
        const TProfileFile PlayList(QFile::encodeName(KeptPlayList()).toStdString());
        QStringList Files;
        for (const std::string& Key : PlayList.ReadKeys("Files"))
            Files << QString::fromStdString(PlayList.ReadString("Files", Key, ""));
        return Files;
    }

    QTemporaryDir Home;
    QStringList Songs;
    TProgram First{Home.path()};
};

} // namespace

TEST_F(DesktopStart, ALaterStartHandsItsFilesToTheFirstAndEnds)
{
    // Only regular files are taken: a FIFO would block whoever opened it.
    const QString Fifo = Home.filePath("kolejka.mid"), Folder = Home.filePath("folder.mid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(Folder));
    StartFirst({Songs[0]});
    EXPECT_EQ(LaterStart({Songs[1], Home.filePath("brak.mid"), Fifo, Folder, Songs[2]}), 0);
    EXPECT_EQ(First.WaitForExit(0ms), -1); // still running
    EXPECT_EQ(First.Terminate(), 0);
    EXPECT_EQ(KeptSongs(), Songs);
}

TEST_F(DesktopStart, TheLastPlayListComesBackUnlessTheStartNamesFiles)
{
    Run({Songs[0], Songs[1]});
    const QStringList Two = {Songs[0], Songs[1]};
    EXPECT_EQ(KeptSongs(), Two);
    Run({});
    EXPECT_EQ(KeptSongs(), Two);
    Run({Songs[2]});
    EXPECT_EQ(KeptSongs(), QStringList{Songs[2]});
}

// ".midi" is a song's name as much as ".mid": a start naming only such a file
// lists it (and keeps it), and so does a running window it is handed to.
TEST_F(DesktopStart, AMidiFileIsTakenAsASong)
{
    const QString Midi = Home.filePath("czwarty.midi"), Upper = Home.filePath("PIATY.MIDI");
    WriteFile(Midi, SongBytes());
    WriteFile(Upper, SongBytes());
    Run({Songs[0]});
    Run({Midi});
    EXPECT_EQ(KeptSongs(), QStringList{Midi});
    StartFirst({});
    EXPECT_EQ(LaterStart({Upper}), 0);
    EXPECT_EQ(First.Terminate(), 0);
    EXPECT_EQ(KeptSongs(), (QStringList{Midi, Upper}));
}

TEST_F(DesktopStart, AMissingOrBrokenKeptPlayListStartsWithWhatCanBePlayed)
{
    const struct {
        const char* Case;
        QByteArray Contents; // empty: no file
        QStringList Kept;
    } Cases[] = {
        {"missing", {}, {}},
        {"not a playlist", QByteArray("\x00\xff[[=\n\x89PNG", 10) + QByteArray(5000, '\xfe'), {}},
        {"a song since removed", "[Files]\r\nItem0=/nie/ma/takiego.mid\r\nItem1=" + QFile::encodeName(Songs[1]) + "\r\n",
            {Songs[1]}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        QFile::remove(KeptPlayList());
        if (!Case.Contents.isEmpty())
            WriteFile(KeptPlayList(), Case.Contents);
        Run({});
        EXPECT_EQ(KeptSongs(), Case.Kept);
    }
}

// The entry played last comes back selected; a run that plays nothing keeps it so.
TEST_F(DesktopStart, TheEntryPlayedLastIsKeptFromRunToRun)
{
    WriteFile(KeptPlayList(), "[PlayList]\r\nName=Lista\r\n[Files]\r\nItem0=" + QFile::encodeName(Songs[0]) + "\r\nItem1="
            + QFile::encodeName(Songs[1]) + "\r\nItem2=" + QFile::encodeName(Songs[2]) + "\r\n[Bivoxa]\r\nCurrentItem=1\r\n");
    for (int Start = 1; Start <= 2; ++Start) {
        SCOPED_TRACE(Start);
        Run({});
        EXPECT_EQ(KeptSongs(), Songs);
        const TProfileFile PlayList(QFile::encodeName(KeptPlayList()).toStdString());
        EXPECT_EQ(PlayList.ReadString("Bivoxa", "CurrentItem", ""), "1");
    }
}

// A song whose name a .dpp file cannot hold (bytes that are not UTF-8) is left out
// of the kept playlist; the other songs are kept.
TEST_F(DesktopStart, TheKeptPlayListLeavesOutOnlyASongItCannotHold)
{
    const QByteArray Foreign = QFile::encodeName(Home.path()) + "/pi\xB3ka.mid";
    const QByteArray Song = SongBytes();
    const int Written = ::open(Foreign.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Written, 0);
    ASSERT_EQ(::write(Written, Song.constData(), static_cast<size_t>(Song.size())), Song.size());
    ::close(Written);
    First.Start(std::vector<std::string>{Songs[0].toStdString(), Foreign.toStdString(), Songs[1].toStdString()});
    ASSERT_TRUE(First.WaitUntilListening(Patience));
    ASSERT_EQ(LaterStart({}), 0);
    EXPECT_EQ(First.Terminate(), 0);
    ::unlink(Foreign.constData()); // Qt could not name it to remove it with the folder
    EXPECT_EQ(KeptSongs(), (QStringList{Songs[0], Songs[1]}));
}

// The launcher's overrides win over the folders it gives the program itself.
TEST_F(DesktopStart, AnOverriddenDataFolderHoldsTheKeptPlayList)
{
    const QString Elsewhere = Home.filePath("elsewhere");
    First.Start(QStringList{Songs[0]}, {{"XDG_DATA_HOME", QFile::encodeName(Elsewhere).toStdString()}});
    ASSERT_TRUE(First.WaitUntilListening(Patience));
    ASSERT_EQ(LaterStart({}), 0);
    EXPECT_EQ(First.Terminate(), 0);
    EXPECT_TRUE(QFileInfo::exists(Elsewhere + "/Bivoxa/ostatnia.dpp"));
    EXPECT_FALSE(QFileInfo::exists(KeptPlayList()));
    EXPECT_EQ(First.Terminate(), 0) << "an ended program keeps its exit status";
}

// As many files as one message carries reach the first instance, in their order,
// and the later start is answered while the first takes them in.
TEST_F(DesktopStart, ALaterStartHandsOverTenThousandFiles)
{
    QStringList Many;
    for (int I = 0; I < 10000; ++I) {
        Many << Home.filePath(QString("wiele/%1.mid").arg(I, 5, 10, QChar('0')));
        WriteFile(Many.back(), SongBytes());
    }
    StartFirst({Songs[0]});
    EXPECT_EQ(LaterStart(Many), 0);
    EXPECT_EQ(First.Terminate(), 0);
    EXPECT_EQ(KeptSongs(), QStringList{Songs[0]} + Many);
}

// A kept playlist beyond any the program writes (ten thousand songs take about a
// megabyte) is not read, as it could take the start as long as it is large,
// and the close writes the playlist afresh instead of carrying it on.
TEST_F(DesktopStart, AHugeKeptPlayListIsLeftUnread)
{
    const QByteArray Comment = ";" + QByteArray(1022, 'x') + "\n";
    QByteArray Huge;
    while (Huge.size() <= 40 << 20)
        Huge += Comment;
    WriteFile(KeptPlayList(), Huge + "[Files]\r\nItem0=" + QFile::encodeName(Songs[0]) + "\r\n");
    Run({});
    EXPECT_EQ(KeptSongs(), QStringList{});
    EXPECT_LT(QFileInfo(KeptPlayList()).size(), 1024);
}

// A kept playlist that is a link to a device or a FIFO holds up neither the
// start nor the close, and the close puts a playlist of its own in its place.
TEST_F(DesktopStart, AKeptPlayListThatIsNoFileIsReplaced)
{
    const QString Fifo = Home.filePath("kolejka");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(KeptPlayList()).path()));
    for (const QString& Target : {QString("/dev/zero"), Fifo}) {
        SCOPED_TRACE(Target.toStdString());
        QFile::remove(KeptPlayList());
        ASSERT_TRUE(QFile::link(Target, KeptPlayList()));
        Run({Songs[0]});
        EXPECT_FALSE(QFileInfo(KeptPlayList()).isSymLink());
        EXPECT_EQ(KeptSongs(), QStringList{Songs[0]});
    }
}

// With no audio output the first start's choice of the built-in synthesizer is
// kept, for both ports, and the log file says why it did not open; the next
// start, where sound can be made, opens it.
TEST_F(DesktopStart, AFirstStartKeepsTheSynthesizerThatCannotOpenForTheNextStart)
{
    const QString Log = TProgram::StateFolder(Home.path()) + "/Bivoxa/bivoxa.log";
    const QString Settings = TProgram::ConfigFolder(Home.path()) + "/Marvessa/Bivoxa OEM/config.xml";
    First.Start(QStringList{}, {{"BIVOXA_LOOPBACK_SYNTH", "1"}, {"BIVOXA_SYNTH_AUDIO", "file:/no/such/dir/x.wav"}});
    // The start's apply of the settings tried to open it.
    ASSERT_TRUE(Eventually([&Log] { return FileBytes(Log).contains("/no/such/dir/x.wav cannot be written"); }));
    EXPECT_EQ(First.Terminate(), 0);
    const QByteArray Written = FileBytes(Settings);
    EXPECT_TRUE(Written.contains("<PortAIndex>Syntezator wbudowany</PortAIndex>")) << Written.toStdString();
    EXPECT_TRUE(Written.contains("<PortBIndex>Syntezator wbudowany</PortBIndex>"));
    if (!QFileInfo::exists(DefaultSoundFontPath))
        GTEST_SKIP() << "no default General MIDI sound font";
    const QString Wav = Home.filePath("synth.wav");
    First.Start(QStringList{}, {{"BIVOXA_LOOPBACK_SYNTH", "1"}, {"BIVOXA_SYNTH_AUDIO", "file:" + Wav.toStdString()}});
    EXPECT_TRUE(Eventually([&Wav] { return QFileInfo::exists(Wav); }));
    EXPECT_EQ(First.Terminate(), 0);
    EXPECT_TRUE(FileBytes(Wav).startsWith("RIFF"));
    EXPECT_TRUE(FileBytes(Settings).contains("<PortAIndex>Syntezator wbudowany</PortAIndex>"));
}

// A signal that closes the window while a port's failure is shown at the start
// (the stored settings choose the synthesizer, which cannot open) ends the
// program as any other close does.
TEST_F(DesktopStart, ASignalWhileAPortsFailureShowsAtTheStartEndsTheProgram)
{
    const QString Log = TProgram::StateFolder(Home.path()) + "/Bivoxa/bivoxa.log";
    const TProgram::TVariables Broken{{"BIVOXA_LOOPBACK_SYNTH", "1"},
                                      {"BIVOXA_SYNTH_AUDIO", "file:/no/such/dir/x.wav"}};
    First.Start(QStringList{}, Broken); // a first start stores the synthesizer and shows no box
    ASSERT_TRUE(Eventually([&Log] { return FileBytes(Log).contains("/no/such/dir/x.wav cannot be written"); }));
    ASSERT_EQ(First.Terminate(), 0);
    ASSERT_FALSE(FileBytes(Log).contains("Syntezator pozostaje wyłączony."));
    First.Start(QStringList{}, Broken);
    ASSERT_TRUE(First.WaitUntilSigtermIsCaught(Patience));
    ASSERT_TRUE(Eventually([&Log] { return FileBytes(Log).contains("Syntezator pozostaje wyłączony."); }));
    EXPECT_EQ(First.Terminate(), 0);
}
