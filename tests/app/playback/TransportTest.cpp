// The transport and its continuation rule without any window: the engine, the
// controller, a playlist model and a selection model over it, as a view has.
#include "AppTest.h"

#include "MemoryText.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "playback/EngineFixture.h"
#include "playlist/PlayListModel.h"
#include "support/TeskUtils.h"
#include "playback/Transport.h"
#include "playback/uMIDIPlayer.h"

#include <QItemSelectionModel>
#include <QTimer>

class TransportTest : public QObject {
    Q_OBJECT
    QStringList Songs; // long enough to play throughout a test
    std::unique_ptr<TEngineFixture> Engine;
    std::unique_ptr<TPlayListModel> PlayList;
    std::unique_ptr<QItemSelectionModel> Selection;
    std::unique_ptr<TTransport> Transport;

    TPlayer& Player() { return Engine->Player; }

    // As a click on the row does.
    void Select(int Row) { Selection->setCurrentIndex(PlayList->index(Row), QItemSelectionModel::ClearAndSelect); }
    // The current row when it is selected, else -1.
    int Selected() const
    {
        const QModelIndex Current = Selection->currentIndex();
        return Selection->isSelected(Current) ? Current.row() : -1;
    }

    void PlayRow(int Row)
    {
        Select(Row);
        Transport->PlayRow(Row);
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), Row);
        QCOMPARE(Player().State(), pbPlaying);
    }

    // What a song's end does: the controller stops by itself and the posted work runs.
    void EndSong()
    {
        Player().Stop();
        Transport->ProcessMessages();
    }

    // The song played to its end, as the controller's position timer finds it.
    void PlayToEnd()
    {
        Player().Seek(Player().SongLength());
        Player().TimerTick();
        Transport->ProcessMessages();
    }

private slots:
    void initTestCase()
    {
        for (int I = 0; I < 3; ++I)
            Songs << WriteScratchFile(QString("transport%1.mid").arg(I), SongBytes(40));
    }
    void init()
    {
        Engine = std::make_unique<TEngineFixture>();
        PlayList = std::make_unique<TPlayListModel>();
        Selection = std::make_unique<QItemSelectionModel>(PlayList.get());
        Transport = std::make_unique<TTransport>(*PlayList, *Selection, Player());
        Player().OnStop = [this](void*) { Transport->SongStopped(); };
        for (int I = 0; I < 3; ++I)
            PlayList->Add(Songs[I], static_cast<uint64_t>(I + 1));
        TakeBoxes();
    }
    void cleanup()
    {
        Player().OnStop = nullptr;
        Transport.reset();
        Selection.reset();
        PlayList.reset();
        Engine.reset();
    }

    void whatFollowsASongsEnd_data()
    {
        QTest::addColumn<bool>("Auto");
        QTest::addColumn<bool>("Repeat");
        QTest::addColumn<int>("Ended");
        QTest::addColumn<int>("Plays"); // -1: nothing, the ended row stays current
        QTest::newRow("no boxes") << false << false << 0 << -1;
        QTest::newRow("autostart") << true << false << 0 << 1;
        QTest::newRow("autostart, last row") << true << false << 2 << -1;
        QTest::newRow("repeat") << false << true << 1 << 2;
        QTest::newRow("repeat, last row") << false << true << 2 << -1;
        QTest::newRow("both, last row wraps") << true << true << 2 << 0;
    }

    void whatFollowsASongsEnd()
    {
        QFETCH(bool, Auto);
        QFETCH(bool, Repeat);
        QFETCH(int, Ended);
        QFETCH(int, Plays);
        Transport->SetAutostart(Auto);
        Transport->SetRepeat(Repeat);
        PlayRow(Ended);
        EndSong();
        QVERIFY(PlayList->Items(Ended)->Played);
        QCOMPARE(PlayList->CurrentIndex(), Plays >= 0 ? Plays : Ended);
        QCOMPARE(Player().State(), Plays >= 0 ? pbPlaying : pbIdle);
    }

    void nextAndPreviousMoveWithoutBoxes()
    {
        PlayRow(1);
        Transport->Next();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 2);
        QCOMPARE(Player().State(), pbPlaying);
        Transport->Previous();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 1);
        QCOMPARE(Player().State(), pbPlaying);
        EndSong(); // a song's end never goes back by itself
        QCOMPARE(Player().State(), pbIdle);
    }

    // Each song loaded is measured by its own resolution and tempo, whichever played before it.
    void eachSongHasItsOwnTime()
    {
        PlayList->Clear();
        PlayList->Add(WriteScratchFile("brisk.mid", SongBytesAt(40, 96, 500000)), 11); // 20 s
        PlayList->Add(WriteScratchFile("slow.kar", SongBytesAt(40, 480, 750000)), 12); // 30 s
        PlayRow(0);
        QCOMPARE(Player().SongTime(), int64_t{20000});
        Transport->Next();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 1);
        QCOMPARE(Player().SongTime(), int64_t{30000});
        Transport->Previous();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 0);
        QCOMPARE(Player().SongTime(), int64_t{20000});
    }

    // A held media key or a stream of remote requests: the requests pending at once move as
    // many rows and load only the song they end on; a stop or a close that comes after them
    // drops them before anything loads.
    void aFloodOfRequestsLoadsOnlyWhereItEnds_data()
    {
        QTest::addColumn<int>("Nexts");
        QTest::addColumn<int>("Previouses");
        QTest::addColumn<QString>("Then");
        QTest::addColumn<int>("Loads");
        QTest::addColumn<int>("EndsOn");
        QTest::newRow("100 next") << 100 << 0 << "" << 1 << 101;
        QTest::newRow("100 next, 30 previous") << 100 << 30 << "" << 1 << 71;
        QTest::newRow("past the last row") << 200 << 0 << "" << 0 << 1;
        QTest::newRow("then stop") << 100 << 0 << "stop" << 0 << 1;
        QTest::newRow("then close") << 100 << 0 << "close" << 0 << 1;
    }
    void aFloodOfRequestsLoadsOnlyWhereItEnds()
    {
        QFETCH(int, Nexts);
        QFETCH(int, Previouses);
        QFETCH(QString, Then);
        QFETCH(int, Loads);
        QFETCH(int, EndsOn);
        for (int I = 0; PlayList->Count() < 120; ++I)
            PlayList->Add(Songs[I % 3], static_cast<uint64_t>(PlayList->Count() + 1));
        PlayRow(1);
        int Loaded = 0;
        Transport->OnSongLoaded = [&Loaded](int32_t) { ++Loaded; };
        for (int I = 0; I < Nexts; ++I)
            QMetaObject::invokeMethod(Transport.get(), &TTransport::Next, Qt::QueuedConnection);
        for (int I = 0; I < Previouses; ++I)
            QMetaObject::invokeMethod(Transport.get(), &TTransport::Previous, Qt::QueuedConnection);
        if (Then == "stop")
            QMetaObject::invokeMethod(Transport.get(), &TTransport::Stop, Qt::QueuedConnection);
        if (Then == "close")
            QMetaObject::invokeMethod(Transport.get(), &TTransport::Close, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(Loaded, Loads);
        QCOMPARE(PlayList->CurrentIndex(), EndsOn);
        QCOMPARE(Player().State(), Loads > 0 || Then == "close" ? pbPlaying : pbIdle);
    }

    void stopClearsThePlayedMarksAndNothingFollows()
    {
        Transport->SetAutostart(true);
        PlayRow(0);
        Transport->Next();
        Transport->ProcessMessages();
        QVERIFY(PlayList->Items(0)->Played);
        Transport->Stop();
        QCOMPARE(Player().State(), pbIdle);
        QCOMPARE(Transport->NextIndex(), -1);
        for (int Row = 0; Row < 3; ++Row)
            QVERIFY(!PlayList->Items(Row)->Played);
    }

    void deletingTheCurrentRowStopsPlayback()
    {
        Transport->SetAutostart(true);
        PlayRow(1);
        Transport->DeleteRow(0);
        QCOMPARE(PlayList->CurrentIndex(), 0);
        QCOMPARE(Player().State(), pbPlaying);
        Transport->DeleteRow(0);
        QCOMPARE(PlayList->CurrentIndex(), -1);
        QCOMPARE(Player().State(), pbIdle); // and nothing followed, Autostart or not
        QCOMPARE(PlayList->Count(), 1);
    }

    void addingWithAutostartPlaysTheFirstNewRow()
    {
        Transport->SetAutostart(true);
        Select(1);
        PlayList->Add(Songs[0], 10);
        Transport->AfterAdding(1, 3, false);
        QCOMPARE(Selected(), 2);
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 2);
        QCOMPARE(Player().State(), pbPlaying);
    }

    void postedWorkRunsOnTheEventLoopUntilClosed()
    {
        Select(0);
        Transport->Play();
        QCOMPARE(Player().State(), pbIdle); // posted, not yet run
        QVERIFY(WaitFor([this] { return Player().State() == pbPlaying; }));
        Transport->Close();
        Transport->PostMessage(WM_STOP);
        Transport->ProcessMessages();
        QCoreApplication::processEvents();
        QCOMPARE(Player().State(), pbPlaying);
    }

    // What plays is the current row while it is selected, not a row selected elsewhere.
    void onlyTheCurrentRowSelectedPlays()
    {
        Select(1);
        Selection->clearSelection();
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(Player().State(), pbIdle);
        Selection->select(PlayList->index(2), QItemSelectionModel::ClearAndSelect); // the current row is still 1
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(Player().State(), pbIdle);
        Select(2);
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(Player().State(), pbPlaying);
        QCOMPARE(PlayList->CurrentIndex(), 2);
    }

    // Rows: a song, a file that is no song, a song without length, a song.
    void UseUnplayableRows()
    {
        PlayList->Delete(2);
        PlayList->Delete(1);
        PlayList->Add(WriteScratchFile("broken.mid", QByteArray("MThd\0\0\0\5", 8)), 11);
        PlayList->Add(WriteScratchFile("empty.mid", QByteArray("MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 30)), 12);
        PlayList->Add(Songs[1], 13);
        LogList().clear();
    }

    void autostartSkipsSongsThatCannotPlay_data()
    {
        QTest::addColumn<int>("Started"); // by hand
        QTest::addColumn<int>("Boxes");
        QTest::newRow("after a song that ended") << 0 << 0;
        QTest::newRow("the broken file by hand") << 1 << 1;
        QTest::newRow("the empty song by hand") << 2 << 0;
    }

    void autostartSkipsSongsThatCannotPlay()
    {
        QFETCH(int, Started);
        QFETCH(int, Boxes);
        UseUnplayableRows();
        Transport->SetAutostart(true);
        Select(Started);
        Transport->PlayRow(Started);
        Transport->ProcessMessages();
        if (Started == 0)
            EndSong();
        QCOMPARE(PlayList->CurrentIndex(), 3);
        QCOMPARE(Player().State(), pbPlaying);
        for (int Row = Started; Row < 3; ++Row)
            QVERIFY(PlayList->Items(Row)->Played);
        QCOMPARE(int(TakeBoxes().size()), Boxes);
        const QString Log = LogList().join('\n');
        QCOMPARE(Log.contains("Invalid MIDI header size"), Started <= 1);
        QVERIFY(Log.contains(PlayList->Items(2)->FileName));
    }

    void withoutAutostartASongWithoutLengthLeavesNothingLoaded()
    {
        UseUnplayableRows();
        PlayRow(0);
        Select(2);
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(Player().State(), pbIdle);
        QCOMPARE(PlayList->CurrentIndex(), 2);
        QVERIFY(TakeBoxes().empty());
        Select(1);
        Transport->Play(); // by hand, no Autostart: the box, and nothing follows
        Transport->ProcessMessages();
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QCOMPARE(Player().State(), pbIdle);
    }

    void aSequencerThatCannotStartShowsItsError()
    {
        QVERIFY(Player().Open(Songs[0]));
        Engine->Engine.TrackOutputs().SetActive(false); // the sequencer refuses to start without its routing
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(Player().State(), pbReady);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Text, QString("Podczas odtwarzania wystąpił błąd:\r\nUnable to start playback"));
        QCOMPARE(Boxes[0].Caption, QString("Odtwarzanie MIDI..."));
        QCOMPARE(Boxes[0].Flags, 16);
    }

    // Stop clears the played marks but not a failed one, as the file has not changed;
    // a shuffle moves it with its entry, and the song playing at last takes it away.
    void aFailedMarkLastsUntilTheSongPlays()
    {
        const QString Song = WriteScratchFile("mended.mid", QByteArray("MThd\0\0\0\5", 8));
        PlayList->Add(Song, 20);
        const auto Failure = [this, &Song] {
            const int Row = FileNames(*PlayList).indexOf(Song);
            return PlayList->index(Row).data(TPlayListModel::FailureRole).toString();
        };
        Select(3);
        Transport->Play();
        Transport->ProcessMessages();
        TakeBoxes();
        QCOMPARE(Failure(), QString("Podczas odtwarzania wystąpił błąd:\nInvalid MIDI header size"));
        Transport->Stop();
        QVERIFY(!PlayList->Items(3)->Played);
        QVERIFY(!Failure().isEmpty());
        Transport->Shuffle();
        QVERIFY(!Failure().isEmpty());
        WriteScratchFile("mended.mid", SongBytes(4));
        PlayRow(FileNames(*PlayList).indexOf(Song));
        QCOMPARE(Failure(), QString());
    }

    void aListOfUnplayableSongsEndsEvenWhenItRepeats()
    {
        UseUnplayableRows();
        PlayList->Delete(3);
        PlayList->Delete(0);
        Transport->SetAutostart(true);
        Transport->SetRepeat(true);
        Select(0);
        Transport->PlayRow(0);
        Transport->ProcessMessages(); // returns: the chain gives up after a round
        QCOMPARE(Player().State(), pbIdle);
    }

    // Tempo, transposition and mutes changed while an entry plays are its own: another
    // entry starts with its own, and the first comes back as it was left.
    void eachEntryComesBackAsItWasLastPlayed()
    {
        PlayRow(0);
        Player().SetTempoPercent(85);
        Player().SetTranspose(-2);
        Player().SetChannelMuted(3, true);
        PlayRow(1);
        QCOMPARE(MemoryText(Player().Memory()), QString("default"));
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(0));
        Player().SetTranspose(4);
        Player().Pause(); // a paused song is still its entry's
        Player().SetChannelMuted(15, true);
        PlayRow(0);
        QCOMPARE(MemoryText(Player().Memory()), QString("tempo 85, transpose -2, muted 4"));
        QCOMPARE(Engine->Engine.Sequencer().TempoPercent(), 85);
        QCOMPARE(MemoryText(PlayList->Items(1)->Memory), QString("transpose 4, muted 16"));
        Transport->Stop();
        Player().SetTempoPercent(120); // nothing loaded: no entry's
        QCOMPARE(MemoryText(PlayList->Items(0)->Memory), QString("tempo 85, transpose -2, muted 4"));
        QCOMPARE(MemoryText(PlayList->Items(2)->Memory), QString("default"));
    }

    // The A and B marks and the words' encoding travel from the entry to the controller
    // and back with the rest; the lock holds no encoding, which is the file's own.
    void theMarksAndTheEncodingComeAndGoWithTheEntry()
    {
        TSongMemory Looped;
        Looped.Loop = {96, 480, true};
        Looped.Encoding = TTextEncoding::Koi8R;
        PlayList->SetMemory(2, Looped);
        Player().SetAdjustmentsLocked(true);
        PlayRow(2);
        QVERIFY(Player().Loop() == Looped.Loop);
        QVERIFY(Player().LyricsEncoding() == TTextEncoding::Koi8R);
        Player().SetTranspose(1);
        QCOMPARE(MemoryText(PlayList->Items(2)->Memory), QString("transpose 1, A 96, B 480, loop, KOI8-R"));
        Player().SetLoop(Player().Loop().WithEnd(240)); // a mark moved while it plays is kept too
        Player().SetLyricsEncoding(TTextEncoding::Windows1252);
        QCOMPARE(MemoryText(PlayList->Items(2)->Memory), QString("transpose 1, A 96, B 240, loop, CP1252"));
        PlayRow(0);
        QVERIFY(Player().Loop() == TLoop{});
        QVERIFY(Player().LyricsEncoding() == TTextEncoding::Automatic);
        Player().SetAdjustmentsLocked(false);
    }

    // "Zablokuj": the next entry plays with the values in force, and keeps its own
    // memory for when the lock is off.
    void aLockKeepsTheValuesInForceInsteadOfTheEntrys_data()
    {
        QTest::addColumn<bool>("Locked");
        QTest::addColumn<QString>("Plays");
        QTest::newRow("unlocked") << false << "tempo 70, transpose 5, muted 2";
        QTest::newRow("locked") << true << "tempo 120, transpose -3, muted 10";
    }

    void aLockKeepsTheValuesInForceInsteadOfTheEntrys()
    {
        QFETCH(bool, Locked);
        QFETCH(QString, Plays);
        PlayList->SetMemory(1, {70, 5, 1u << 1, {}});
        PlayRow(0);
        Player().SetTempoPercent(120);
        Player().SetTranspose(-3);
        Player().SetChannelMuted(9, true);
        Player().SetAdjustmentsLocked(Locked);
        PlayRow(1);
        QCOMPARE(MemoryText(Player().Memory()), Plays);
        QCOMPARE(MemoryText(PlayList->Items(1)->Memory), QString("tempo 70, transpose 5, muted 2"));
        Player().SetAdjustmentsLocked(false);
        PlayRow(0);
        QCOMPARE(MemoryText(Player().Memory()), QString("tempo 120, transpose -3, muted 10"));
    }

    // "Przerwa": after a song's end the next row is selected and waits; the wait runs out,
    // or Play cuts it short, or Stop ends it. A step by hand does not wait.
    void aGapWaitsBeforeTheNextSong_data()
    {
        QTest::addColumn<QString>("During"); // what happens while the gap runs
        QTest::addColumn<int>("Plays");      // the row playing then; -1: none
        QTest::newRow("it runs out") << "" << 1;
        QTest::newRow("play") << "play" << 1;
        QTest::newRow("stop") << "stop" << -1;
    }

    void aGapWaitsBeforeTheNextSong()
    {
        QFETCH(QString, During);
        QFETCH(int, Plays);
        Transport->SetAutostart(true);
        Transport->SetSongGap(5);
        PlayRow(0);
        PlayToEnd();
        QCOMPARE(Player().State(), pbIdle);
        QVERIFY(Transport->Waiting());
        QCOMPARE(Transport->GapTimer()->interval(), 5000);
        QCOMPARE(Selected(), 1);
        if (During == "play")
            Transport->Play();
        else if (During == "stop")
            Transport->Stop();
        Transport->ProcessMessages();
        if (Transport->Waiting())
            Transport->GapTimer()->setInterval(1); // runs out at once
        QVERIFY(WaitFor([&] { return !Transport->Waiting() && (Plays < 0 || Player().State() == pbPlaying); }));
        QCOMPARE(Player().State(), Plays >= 0 ? pbPlaying : pbIdle);
        if (Plays >= 0)
            QCOMPARE(PlayList->CurrentIndex(), Plays);
    }

    void aStepByHandDoesNotWait()
    {
        Transport->SetAutostart(true);
        Transport->SetSongGap(30);
        PlayRow(0);
        Transport->Next();
        Transport->ProcessMessages();
        QVERIFY(!Transport->Waiting());
        QCOMPARE(PlayList->CurrentIndex(), 1);
        QCOMPARE(Player().State(), pbPlaying);
    }

    // "Zatrzymaj po utworze": the song in progress ends playback and the option clears;
    // the row that would have followed is selected, and Play goes on from there by the rule.
    void stopAfterTheSongEndsPlaybackThere()
    {
        Transport->SetAutostart(true);
        Transport->SetRepeat(true);
        Transport->SetSongGap(5);
        Transport->SetStopAfterSong(true);
        PlayRow(0);
        Transport->Stop(); // the user's stop is not the song's end: the option stays
        QVERIFY(Transport->StopAfterSong());
        PlayRow(0);
        Transport->Next();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 1);
        PlayToEnd();
        QCOMPARE(Player().State(), pbIdle);
        QVERIFY(!Transport->Waiting());
        QVERIFY(!Transport->StopAfterSong());
        QCOMPARE(Selected(), 2);
        QVERIFY(PlayList->Items(1)->Played);
        Transport->Play();
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 2);
        QCOMPARE(Player().State(), pbPlaying);
        Transport->SetSongGap(0);
        PlayToEnd(); // the rule goes on again, round to the first row
        QCOMPARE(PlayList->CurrentIndex(), 0);
        QCOMPARE(Player().State(), pbPlaying);
    }

    // "Powtarzaj utwór" would keep the song from ever ending: "Zatrzymaj po utworze"
    // lets it end this time round, and the song repeats again once it has stopped.
    void stopAfterSongEndsASongThatRepeats()
    {
        const auto Repeats = [this] { return !Player().Engine().Sequencer().Loop().Empty(); };
        Transport->SetRepeatSong(true);
        PlayRow(0);
        QVERIFY(Repeats());
        Transport->SetStopAfterSong(true);
        QVERIFY(!Repeats());
        PlayToEnd();
        QCOMPARE(Player().State(), pbIdle);
        QVERIFY(!Transport->StopAfterSong());
        PlayRow(1);
        QVERIFY(Repeats());
    }

    void shuffleSelectsTheCurrentSongOnTop()
    {
        PlayRow(2);
        Transport->Shuffle();
        QCOMPARE(PlayList->CurrentIndex(), 0);
        QCOMPARE(Selected(), 0);
        QCOMPARE(PlayList->Items(0)->FileName, Songs[2]);
        QCOMPARE(Transport->NextIndex(), 1);
    }
};

BIVOXA_APP_TEST(TransportTest)
#include "TransportTest.moc"
