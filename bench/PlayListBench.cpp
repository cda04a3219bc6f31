// Adding a playlist of 5,000 real songs: how long until AddFiles returns, and
// how long until every entry shows its duration; then a .dpp playlist of 100,000
// entries: how long until the shown window has read it and painted its rows,
// and how long saving it takes; then the playlist kept at the close, of 10,000
// entries with the one played last in the middle: how long keeping it and
// opening it at the next start take.
// Usage: playlist_bench [testdata folder]
#include "playlist/LastPlayList.h"
#include "playlist/PlayListLoader.h"
#include "playback/Engine.h"
#include "windows/PlayListDialogs.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"
#include "platform/MidiDevicesLoopback.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The main thread's own CPU time in ms: on a busy machine, the part of the wall
// time that is the program's work rather than waiting for a core.
double MainThreadCpuMs()
{
    timespec Now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) * 1e3 + static_cast<double>(Now.tv_nsec) / 1e6;
}

void MeasurePlayListFile(const QString& Folder, const QStringList& Songs, const QString& Scratch)
{
    constexpr int Entries = 100000;
    QByteArray Contents = "[PlayList]\r\nName=Duża lista\r\n[Files]\r\n";
    for (int I = 0; I < Entries; ++I)
        Contents += QString("Item%1=%2/%3\r\n").arg(I).arg(Folder, Songs[I % Songs.size()]).toUtf8();
    const QString Path = Scratch + "/large.dpp";
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly) || File.write(Contents) != Contents.size())
        return;
    File.close();

    TEngine Engine;
    TfrmMain Window(Engine);
    Window.show();
    QCoreApplication::processEvents();
    QElapsedTimer Timer;
    Timer.start();
    double Cpu = MainThreadCpuMs();
    Window.AddFiles({Path}, false); // as the command line, a drop or the open dialog gives it
    Window.lbFiles->viewport()->repaint(); // the first rows painted
    QCoreApplication::processEvents();
    const double Read = static_cast<double>(Timer.nsecsElapsed()) / 1e6, ReadCpu = MainThreadCpuMs() - Cpu;
    Timer.restart();
    Cpu = MainThreadCpuMs();
    Window.PlayListDialogs().SaveTo(Scratch + "/saved.dpp");
    const double Saved = static_cast<double>(Timer.nsecsElapsed()) / 1e6, SavedCpu = MainThreadCpuMs() - Cpu;
    std::printf("a .dpp of %d entries: read and shown in %.1f ms (%d rows; main thread's CPU %.1f ms), saved in %.1f ms "
                "(CPU %.1f ms)\n",
        Entries, Read, Window.PlayList().Count(), ReadCpu, Saved, SavedCpu);
}

void MeasureKeptPlayList(const QString& Folder, const QStringList& Songs)
{
    constexpr int Entries = 10000;
    QStringList Paths;
    for (int I = 0; I < Entries; ++I)
        Paths << Folder + "/" + Songs[I % Songs.size()];
    TEngine Engine;
    double Kept = 0;
    {
        TfrmMain Closing(Engine);
        Closing.AddFiles(Paths, false);
        Closing.PlayListLoader().WaitForDurations();
        Closing.Transport().SelectRow(Entries / 2);
        const double Cpu = MainThreadCpuMs();
        KeepLastPlayList(Closing.PlayList(), Closing.Transport().SelectedRow());
        Kept = MainThreadCpuMs() - Cpu;
    }
    TfrmMain Starting(Engine);
    const double Cpu = MainThreadCpuMs();
    Starting.PlayListLoader().OpenKeptPlayList(KeptPlayListToOpen());
    const double Opened = MainThreadCpuMs() - Cpu;
    std::printf("the kept playlist of %d entries: kept in %.1f ms, opened in %.1f ms of the main thread's CPU "
                "(row %d selected)\n",
        Entries, Kept, Opened, Starting.Transport().SelectedRow());
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir Home;
    ::setenv("XDG_CONFIG_HOME", Home.path().toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", Home.path().toUtf8().constData(), 1); // the kept playlist
    QApplication Application(argc, argv);
    InitSettingsFileName();
    const QString Folder = argc > 1 ? argv[1] : QString(BIVOXA_TESTDATA_DIR) + "/jazz-soft";
    const QStringList Songs = QDir(Folder).entryList({"*.mid"}, QDir::Files, QDir::Name);
    if (Songs.isEmpty()) {
        std::fprintf(stderr, "no songs in %s\n", qPrintable(Folder));
        return 1;
    }
    // 5,000 paths as the command line or a drop gives them.
    constexpr int Entries = 5000;
    QStringList Paths;
    for (int I = 0; I < Entries; ++I)
        Paths << Folder + "/" + Songs[I % Songs.size()];

    TEngine Engine;
    TfrmMain Window(Engine);
    QElapsedTimer Timer;
    Timer.start();
    Window.AddFiles(Paths, false);
    const double Returned = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    Window.PlayListLoader().WaitForDurations();
    const double Measured = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    qint64 Total = 0;
    for (int Row = 0; Row < Window.PlayList().Count(); ++Row)
        Total += Window.PlayList().Items(Row)->Duration;
    std::printf("%d entries (%lld songs): AddFiles returned after %.1f ms; every duration shown after %.1f ms "
                "(%d worker threads); total playing time %lld s\n",
        Window.PlayList().Count(), static_cast<long long>(Songs.size()), Returned, Measured, QThread::idealThreadCount(),
        static_cast<long long>(Total / 1000));
    MeasurePlayListFile(Folder, Songs, Home.path());
    MeasureKeptPlayList(Folder, Songs);
    return 0;
}
