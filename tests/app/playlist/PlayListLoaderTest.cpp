// Filling the playlist without any window: the loader over a playlist model,
// the transport with a selection model, and duration workers whose
// measurements the test can hold.
#include "AppTest.h"

#include "playback/EngineFixture.h"
#include "playback/Transport.h"
#include "playlist/DurationService.h"
#include "playlist/PlayListLoader.h"
#include "playlist/PlayListModel.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QThread>

#include <condition_variable>
#include <mutex>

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
            QCOMPARE(PlayList->Items(Row)->Duration, uint32_t(QFileInfo(PlayList->Items(Row)->FileName).size()));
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
};

BIVOXA_APP_TEST(PlayListLoaderTest)
#include "PlayListLoaderTest.moc"
