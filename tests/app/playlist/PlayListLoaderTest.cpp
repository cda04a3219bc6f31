// Filling the playlist without any window: the loader over a playlist model,
// the transport with a selection model, and duration workers whose
// measurements the test can hold; the playlist kept from one run to the next.
#include "AppTest.h"

#include "MemoryText.h"
#include "playback/EngineFixture.h"
#include "playback/Transport.h"
#include "playlist/DurationService.h"
#include "playlist/LastPlayList.h"
#include "playlist/PlayListLoader.h"
#include "playlist/PlayListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QThread>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

class PlayListLoaderTest : public QObject {
    Q_OBJECT
    QStringList Songs;
    std::unique_ptr<TEngineFixture> Engine;
    std::unique_ptr<TPlayListModel> PlayList;
    std::unique_ptr<QItemSelectionModel> Selection;
    std::unique_ptr<TTransport> Transport;
    std::unique_ptr<TDurationService> Durations;
    std::unique_ptr<TPlayListLoader> Loader;

    // Measurements wait while held; Started counts those that have begun.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Held = false;
    int Started = 0;

    int Measure(const QString& FileName)
    {
        std::unique_lock Guard(Lock);
        ++Started;
        Changed.notify_all();
        Changed.wait(Guard, [this] { return !Held; });
        return static_cast<int>(QFileInfo(FileName).size());
    }

    void Hold(bool Value)
    {
        std::lock_guard Guard(Lock);
        Held = Value;
        Changed.notify_all();
    }

    // Kept with Current played last and Selected selected, and what each entry remembers,
    // then opened as at the next start.
    void KeepAndOpen(const QStringList& Entries, int Current, int Selected, const std::vector<TSongMemory>& Memories = {})
    {
        Loader->AddFiles(Entries, false);
        for (size_t Row = 0; Row < Memories.size(); ++Row)
            PlayList->SetMemory(static_cast<int>(Row), Memories[Row]);
        PlayList->SetCurrentIndex(Current);
        Transport->SelectRow(Selected);
        KeepLastPlayList(*PlayList, Transport->SelectedRow());
        for (const QString& Entry : Entries)
            if (QFileInfo(Entry).fileName().startsWith("gone"))
                QFile::remove(Entry);
        Loader->ClearList();
        Loader->OpenKeptPlayList(KeptPlayListToOpen());
        Transport->ProcessMessages();
    }

private slots:
    void initTestCase()
    {
        for (int I = 1; I <= 3; ++I)
            Songs << WriteScratchFile(QString("loader%1.mid").arg(I), SongBytes(I));
    }
    void init()
    {
        Engine = std::make_unique<TEngineFixture>();
        PlayList = std::make_unique<TPlayListModel>();
        Selection = std::make_unique<QItemSelectionModel>(PlayList.get());
        Transport = std::make_unique<TTransport>(*PlayList, *Selection, Engine->Player);
        Durations = std::make_unique<TDurationService>(nullptr, [this](const QString& FileName) { return Measure(FileName); });
        Loader = std::make_unique<TPlayListLoader>(*PlayList, *Transport, *Durations);
        Started = 0;
    }
    void cleanup()
    {
        Hold(false);
        Loader.reset();
        Durations.reset();
        Transport.reset();
        Selection.reset();
        PlayList.reset();
        Engine.reset();
    }

    void aDropKeepsOnlySongsAndPlayListsAndStartsNothing()
    {
        Loader->AddFiles(Songs, false);
        const QString Dropped = PlayListFile("dropped.dpp", "Upuszczona", {Songs[2]});
        const QString Midi = WriteScratchFile("loader.MIDI", SongBytes(1));
        Loader->DropFiles({WriteScratchFile("notes.txt", "x"), Songs[0], Dropped, Midi});
        QCOMPARE(PlayList->Count(), 6);
        QCOMPARE(PlayList->Items(3)->FileName, Songs[2]); // the playlist first, then the songs
        QCOMPARE(PlayList->Items(4)->FileName, Songs[0]);
        QCOMPARE(PlayList->Items(5)->FileName, Midi);
        QCOMPARE(PlayList->Name(), QString("Upuszczona"));
        Transport->ProcessMessages();
        QCOMPARE(Engine->Player.State(), pbIdle); // a drop does not start playback by itself
        Loader->WaitForDurations();
        for (int Row = 0; Row < PlayList->Count(); ++Row)
            QCOMPARE(PlayList->Items(Row)->Duration, QFileInfo(PlayList->Items(Row)->FileName).size());
    }

    void clearingStopsMeasuringTheSongsNotYetStarted()
    {
        Hold(true);
        QStringList Many;
        for (int I = 0; I < 50; ++I)
            Many << Songs[I % Songs.size()];
        Loader->AddFiles(Many, false);
        QCOMPARE(Selection->currentIndex().row(), 0); // a list without a selection gets its first row selected
        {
            std::unique_lock Guard(Lock);
            Changed.wait(Guard, [this] { return Started > 0; });
        }
        Loader->ClearList();
        QCOMPARE(PlayList->Count(), 0);
        Hold(false);
        Loader->WaitForDurations();
        // Only the measurements already running went on.
        QVERIFY2(Started <= std::max(1, QThread::idealThreadCount()), qPrintable(QString::number(Started)));
    }

    void openingReplacesTheListAndTakesItsName()
    {
        Loader->AddFiles({Songs[0]}, false);
        Loader->OpenFiles({PlayListFile("opened.dpp", "Otwarta", {Songs[1], Songs[2]})});
        QCOMPARE(FileNames(*PlayList), (QStringList{Songs[1], Songs[2]}));
        QCOMPARE(PlayList->Name(), QString("Otwarta"));
        QCOMPARE(Transport->SelectedRow(), 0);
    }

    // The entry played last (or, when none was, the one selected) is selected at the
    // next start, wherever songs that have gone or that the file cannot hold put it.
    void theEntryPlayedLastComesBackSelected_data()
    {
        QTest::addColumn<QStringList>("Entries"); // "gone..." songs are removed before the next start
        QTest::addColumn<int>("Current");
        QTest::addColumn<int>("Selected");
        QTest::addColumn<QString>("Expected"); // the entry selected at the next start
        const QString Unwritable = "dwa\nwiersze.mid";
        QTest::newRow("played last") << QStringList{"a.mid", "b.mid", "c.mid"} << 2 << 0 << "c.mid";
        QTest::newRow("nothing played: the selection") << QStringList{"a.mid", "b.mid", "c.mid"} << -1 << 1 << "b.mid";
        QTest::newRow("neither: the first") << QStringList{"a.mid", "b.mid", "c.mid"} << -1 << -1 << "a.mid";
        QTest::newRow("a song before it has gone") << QStringList{"gone.mid", "b.mid", "c.mid"} << 2 << -1 << "c.mid";
        QTest::newRow("it has gone: the first") << QStringList{"a.mid", "gone.mid", "c.mid"} << 1 << 2 << "a.mid";
        QTest::newRow("a song the file cannot hold before it") << QStringList{"a.mid", Unwritable, "c.mid"} << 2 << -1 << "c.mid";
        QTest::newRow("the file cannot hold it: the first") << QStringList{"a.mid", Unwritable, "c.mid"} << 1 << -1 << "a.mid";
    }

    void theEntryPlayedLastComesBackSelected()
    {
        QFETCH(QStringList, Entries);
        QFETCH(int, Current);
        QFETCH(int, Selected);
        QFETCH(QString, Expected);
        for (QString& Entry : Entries)
            Entry = WriteScratchFile("kept/" + Entry, SongBytes(1));
        KeepAndOpen(Entries, Current, Selected);
        const int Row = Transport->SelectedRow();
        QVERIFY(PlayList->Items(Row) != nullptr);
        QCOMPARE(PlayList->Items(Row)->FileName, Scratch().filePath("kept/" + Expected));
        QCOMPARE(PlayList->CurrentIndex(), -1); // selected, not loaded
        QCOMPARE(Engine->Player.State(), pbIdle);
    }

    // The next start finds each entry with what it remembered, also when songs
    // before it have gone or could not be kept.
    void entriesRememberAcrossARestart()
    {
        QStringList Entries;
        for (const QString Name : {"a.mid", "gone.mid", "dwa\nwiersze.mid", "d.mid"})
            Entries << WriteScratchFile("remembering/" + Name, SongBytes(1));
        TSongMemory Slower, Shifted, Faster, Looped;
        Slower.TempoPercent = 80;
        Shifted.Transpose = 5;
        Faster.TempoPercent = 150;
        Looped.MutedChannels = 1u << 9;
        Looped.Loop = {96, 192, true};
        KeepAndOpen(Entries, 3, 3, {Slower, Shifted, Faster, Looped});
        QCOMPARE(FileNames(*PlayList), (QStringList{Entries[0], Entries[3]}));
        QCOMPARE(MemoryText(PlayList->Items(0)->Memory), QString("tempo 80"));
        QCOMPARE(MemoryText(PlayList->Items(1)->Memory), QString("muted 10, A 96, B 192, loop"));
        QCOMPARE(Transport->SelectedRow(), 1);
    }

    // Older versions and other tools read the kept list as any playlist: its
    // sections are those of a saved one, byte for byte, and the entry has a section of its own after them.
    void theEntryPlayedLastIsASectionOfItsOwn()
    {
        Loader->AddFiles(Songs, false);
        PlayList->SetCurrentIndex(1);
        KeepLastPlayList(*PlayList, -1);
        const QString Saved = Scratch().filePath("saved-alike.dpp");
        QFile::remove(Saved);
        QVERIFY(!PlayList->SaveToFile(Saved));
        QFile Kept(LastPlayListPath()), Alike(Saved);
        QVERIFY(Kept.open(QIODevice::ReadOnly) && Alike.open(QIODevice::ReadOnly));
        QCOMPARE(Kept.readAll(), Alike.readAll() + "[Bivoxa]\r\nCurrentItem=1\r\n");
    }

    // A full disk at the close, as a limit on the size of files written: the
    // list kept before stays whole rather than gone.
    void aListThatCannotBeWrittenLeavesTheOldOne()
    {
        const QByteArray Old = "[PlayList]\r\nName=Stara\r\n[Files]\r\nItem0=" + Songs[0].toUtf8() + "\r\n";
        QFile::remove(LastPlayListPath());
        QVERIFY(QFile::copy(WriteScratchFile("old-kept.dpp", Old), LastPlayListPath()));
        Loader->AddFiles(Songs, false);
        rlimit Limit{}, Full{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &Limit) == 0);
        Full = {8, Limit.rlim_max};
        const auto Signal = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &Full) == 0);
        KeepLastPlayList(*PlayList, 0);
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        std::signal(SIGXFSZ, Signal);
        QFile Kept(LastPlayListPath());
        QVERIFY(Kept.open(QIODevice::ReadOnly));
        QCOMPARE(Kept.readAll(), Old);
    }

    // A hand-made or damaged entry is no row: the first is selected.
    void aKeptEntryThatIsNoRowSelectsTheFirst()
    {
        for (const char* Entry : {"3", "-1", "pierwszy", ""}) {
            const QByteArray List = "[PlayList]\r\nName=Lista\r\n[Files]\r\nItem0=" + Songs[0].toUtf8() + "\r\nItem1="
                + Songs[1].toUtf8() + "\r\n[Bivoxa]\r\nCurrentItem=" + Entry + "\r\n";
            Loader->ClearList();
            Loader->OpenKeptPlayList(WriteScratchFile("hand-made.dpp", List));
            QCOMPARE(FileNames(*PlayList), (QStringList{Songs[0], Songs[1]}));
            QVERIFY2(Transport->SelectedRow() == 0, Entry);
        }
    }
};

BIVOXA_APP_TEST(PlayListLoaderTest)
#include "PlayListLoaderTest.moc"
