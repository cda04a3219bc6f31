// The main window's transport: enabling rules, Next, Previous, double-click,
// Stop, the continuation after a song, seeking and closing.
#include "AppTest.h"

#include "playlist/PlayListLoader.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/Transport.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "widgets/PlayControls.h"
#include "widgets/PlayListPanel.h"
#include "widgets/PositionBar.h"
#include "widgets/TransportPanel.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QCheckBox>
#include <QSpinBox>
#include <QToolButton>

class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    // The engine is reached through the window's player on every call, never cached.
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    // Three long songs, written once in initTestCase and added again in each init.
    QStringList Songs;

    TPlaybackState State() { return Window->Player()->State(); }

    // Uses click rather than setChecked, so each box's click handling runs as it does for a user.
    // A box already in the wanted state is left alone.
    void SetBoxes(bool Auto, bool Repeat)
    {
        if (Window->chkAuto->isChecked() != Auto)
            Window->chkAuto->click();
        if (Window->chkRepeat->isChecked() != Repeat)
            Window->chkRepeat->click();
    }

    // Plays a row as a double-click does, and lets every posted message run.
    void PlayRow(int Row)
    {
        // The double-click handler is called directly. ProcessMessages then runs the transport's
        // queued requests, and only after that are the current index and the playing state
        // checked.
        SelectRow(*Window, Row);
        Window->pnlPlayList->lbFilesDblClick();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), Row);
        QCOMPARE(State(), pbPlaying);
    }

    // Recomputes the actions' enabled states. Tests call it before reading isEnabled, because
    // nothing else refreshes them here.
    void Update() { Window->ActionList1Update(); }

    // The keyboard on Part, in the active window.
    void FocusOn(QWidget& Part)
    {
        // Focus only lands in the active window and arrives through events, so the wait is needed
        // before keys are sent to Part.
        Window->activateWindow();
        Part.setFocus();
        QVERIFY(WaitFor([&Part] { return Part.hasFocus(); }, 1000));
    }

private slots:
    void initTestCase()
    {
        for (int I = 0; I < 3; ++I)
            Songs << WriteScratchFile(QString("long%1.mid").arg(I), SongBytes(40));
    }

    void init()
    {
        // Removes the settings file, since the close test writes one, so each test starts without
        // it.
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->show(); // connects the controller's events
        // ChoosePorts picks ports 1 and 2 before any file is added.
        ChoosePorts(*Window, 1, 2);
        // Passing false adds the files without starting playback; true, as in the command-line
        // tests, starts it.
        Window->AddFiles(Songs, false);
        Window->Transport().ProcessMessages();
    }
    void cleanup() { Window.reset(); }

    void enablingRulesFollowTheState()
    {
        Update();
        // Before playback, Play is enabled because init left a row selected, while Stop, Pause and
        // the position bar are not.
        QVERIFY(Window->acPlay->isEnabled()); // a row is selected
        QVERIFY(!Window->acStop->isEnabled());
        QVERIFY(!Window->acPause->isEnabled());
        QVERIFY(Window->acSetup->isEnabled());
        QVERIFY(Window->acSave->isEnabled());
        QVERIFY(!Window->progBar->isEnabled());
        PlayRow(0);
        Update();
        QVERIFY(Window->acStop->isEnabled());
        QVERIFY(Window->acPause->isEnabled());
        // Setup is disabled while playing. Previous is disabled on the first row without Repeat.
        QVERIFY(!Window->acSetup->isEnabled());
        QVERIFY(Window->acNext->isEnabled());
        QVERIFY(!Window->acPrevious->isEnabled());
        QVERIFY(Window->progBar->isEnabled());
        QCOMPARE(Window->btnPlay->defaultAction(), Window->acPause);
        // Once paused with no selection, Play stays enabled because it resumes, Remove is
        // disabled, and the play button's default action switches back from Pause to Play.
        Window->acPauseExecute();
        Window->lbFiles->clearSelection();
        Update();
        QVERIFY(Window->acPlay->isEnabled()); // ready: resumes
        QVERIFY(!Window->acPause->isEnabled());
        QVERIFY(!Window->acRemoveFile->isEnabled());
        QCOMPARE(Window->btnPlay->defaultAction(), Window->acPlay);
        // An empty list disables Save.
        Window->PlayListLoader().ClearList();
        Update();
        QVERIFY(!Window->acSave->isEnabled());
    }

    void nextAndPreviousTargets_data()
    {
        QTest::addColumn<int>("Current");
        QTest::addColumn<bool>("Auto");
        QTest::addColumn<bool>("Repeat");
        QTest::addColumn<int>("Next");
        QTest::addColumn<int>("Prev");
        // -1 means there is no target. On the first row, Repeat makes Previous restart that same
        // row.
        QTest::newRow("first, no boxes") << 0 << false << false << 1 << -1;
        QTest::newRow("first, repeat") << 0 << false << true << 1 << 0;
        QTest::newRow("middle") << 1 << false << false << 2 << 0;
        QTest::newRow("last, no boxes") << 2 << false << false << -1 << 1;
        // On the last row, Next wraps to 0 only when both Auto and Repeat are set; Auto alone
        // gives -1.
        QTest::newRow("last, autostart") << 2 << true << false << -1 << 1;
        QTest::newRow("last, both wrap") << 2 << true << true << 0 << 1;
    }

    void nextAndPreviousTargets()
    {
        QFETCH(int, Current);
        QFETCH(bool, Auto);
        QFETCH(bool, Repeat);
        PlayRow(Current);
        // The boxes are set after the row starts, so both targets are worked out when they are
        // asked for.
        SetBoxes(Auto, Repeat);
        QFETCH(int, Next);
        QFETCH(int, Prev);
        QCOMPARE(Window->Transport().NextIndex(), Next);
        QCOMPARE(Window->Transport().PrevIndex(), Prev);
    }

    void nextWithoutBoxesStillMovesOn()
    {
        PlayRow(0);
        Window->acNextExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(State(), pbPlaying);
        // Moving on marks the row that was left as Played.
        QVERIFY(Window->PlayList().Items(0)->Played);
    }

    // A click on Next runs on the event loop, as the user's does: nothing calls the queue by hand.
    void nextMovesOnFromTheEventLoop()
    {
        PlayRow(0);
        Window->acNext->trigger();
        // WaitFor keeps the event loop running, so the queued request is handled there without
        // ProcessMessages.
        QVERIFY(WaitFor([this] { return Window->CurrentIndex() == 1 && State() == pbPlaying; }));
    }

    void previousGoesBackAndRestartsTheFirstRowWithRepeat()
    {
        PlayRow(2);
        // From row 2, Previous goes to row 1.
        Window->acPreviousExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        PlayRow(0);
        Update();
        // On the first row Previous is disabled until Repeat is set. It then restarts row 0 and
        // keeps playing.
        QVERIFY(!Window->acPrevious->isEnabled());
        SetBoxes(false, true);
        Update();
        QVERIFY(Window->acPrevious->isEnabled());
        Window->acPreviousExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(State(), pbPlaying);
    }

    void doubleClickWhilePlayingStartsThatRowWhateverTheBoxes()
    {
        PlayRow(0);
        // A double-click on another row while playing switches to it directly, whatever the boxes
        // say.
        SelectRow(*Window, 2);
        Window->pnlPlayList->lbFilesDblClick();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 2);
        QCOMPARE(State(), pbPlaying);
    }

    void playWithAnotherRowSelectedWhilePlayingSwitchesSongs()
    {
        PlayRow(0);
        SelectRow(*Window, 1);
        // Play with a different row selected while playing switches to that row and marks the one
        // left as Played.
        Window->acPlayExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(State(), pbPlaying);
        QVERIFY(Window->PlayList().Items(0)->Played);
    }

    void stopClearsPlayedMarksAndPlaysNothing()
    {
        SetBoxes(true, true);
        PlayRow(0);
        Window->acNextExecute();
        Window->Transport().ProcessMessages();
        QVERIFY(Window->PlayList().Items(0)->Played);
        // Stop leaves the player idle and clears the Played mark of every row, including the one
        // set by Next.
        Window->acStopExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(State(), pbIdle);
        for (int Row = 0; Row < 3; ++Row)
            QVERIFY(!Window->PlayList().Items(Row)->Played);
    }

    void aSongThatEndsContinuesOnlyWhenTheBoxesAsk()
    {
        // One-unit songs end quickly in real time, unlike the long ones.
        const QStringList Short = {WriteScratchFile("a.mid", SongBytes(1)), WriteScratchFile("b.mid", SongBytes(1))};
        Window->PlayListLoader().ClearList();
        Window->AddFiles(Short, false);
        PlayRow(1); // the last row, no boxes: the list never plays backwards by itself
        QVERIFY(WaitFor([this] { return State() == pbIdle; }));
        // The extra wait and message pass show that nothing queued later restarts or rewinds
        // playback.
        QTest::qWait(50);
        Window->Transport().ProcessMessages();
        QCOMPARE(State(), pbIdle);
        QCOMPARE(Window->CurrentIndex(), 1);

        // With Auto alone, the end of row 0 moves on to row 1 by itself.
        SetBoxes(true, false);
        PlayRow(0);
        QVERIFY(WaitFor([this] { return Window->CurrentIndex() == 1 && State() == pbPlaying; }));
        QVERIFY(Window->PlayList().Items(0)->Played);
    }

    // The song playing to its end, as the controller's position timer finds it.
    void PlayToEnd()
    {
        // Seeks to the song's length and runs one timer tick, so the end is found at once without
        // waiting for the song to play out.
        Window->Player()->Seek(Window->Player()->SongLength());
        Window->Player()->TimerTick();
        Window->Transport().ProcessMessages();
        Update();
    }

    // "Zatrzymaj po utworze", in the transport panel's context menu and on Ctrl+.:
    // the song ends playback, the next row waits selected, and the check clears.
    void stopAfterTheSongIsACheckOfTheTransport()
    {
        // The action sits in the transport panel's context menu, and Ctrl+. checks it from the
        // playlist.
        QVERIFY(Window->pnlTransport->actions().contains(Window->acStopAfterSong));
        QCOMPARE(Window->pnlTransport->contextMenuPolicy(), Qt::ActionsContextMenu);
        SetBoxes(true, false);
        PlayRow(0);
        FocusOn(*Window->lbFiles);
        QTest::keyClick(Window->lbFiles, Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(Window->acStopAfterSong->isChecked());
        QVERIFY(Window->Transport().StopAfterSong());
        PlayToEnd();
        // At the song's end playback stops although Auto is set. Row 1 waits selected but not
        // playing, and the check is cleared.
        QCOMPARE(State(), pbIdle);
        QCOMPARE(CurrentRow(*Window), 1);
        QVERIFY(!Window->acStopAfterSong->isChecked());
        // Space on the playlist then plays the selected row.
        QTest::keyClick(Window->lbFiles, Qt::Key_Space);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(State(), pbPlaying);
    }

    // While the gap before the next song runs nothing plays, but Stop ends the wait.
    void stopEndsTheGapBeforeTheNextSong()
    {
        Window->frmSetup()->edSongGap->setValue(5);
        // The gap set in the setup window takes effect only through ApplySettings.
        Window->ApplySettings();
        SetBoxes(true, false);
        PlayRow(0);
        PlayToEnd();
        QCOMPARE(State(), pbIdle);
        // During the gap the player is idle, yet Stop stays enabled. Triggering it ends the wait
        // and then disables Stop.
        QVERIFY(Window->acStop->isEnabled());
        Window->acStop->trigger();
        Update();
        QVERIFY(!Window->Transport().Waiting());
        QVERIFY(!Window->acStop->isEnabled());
    }

    void aClickBelowTheLastRowKeepsTheSelection()
    {
        Window->resize(400, 500);
        SelectRow(*Window, 1);
        const QRect Last = RowRect(*Window, 2);
        // Checks that the window is tall enough for empty space 20 pixels below the last row, so
        // the click lands on no row.
        QVERIFY(Last.bottom() + 20 < Window->lbFiles->viewport()->height());
        QTest::mouseClick(Window->lbFiles->viewport(), Qt::LeftButton, {}, QPoint(Last.center().x(), Last.bottom() + 20));
        // A click on that empty space keeps the single selected row, and Play stays enabled.
        QCOMPARE(Window->lbFiles->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(CurrentRow(*Window), 1);
        Update();
        QVERIFY(Window->acPlay->isEnabled());
    }

    void theKeyboardPlaysPausesAndMoves()
    {
        Window->activateWindow();
        Window->lbFiles->setFocus();
        QVERIFY(WaitFor([this] { return Window->lbFiles->hasFocus(); }, 1000));
        SelectRow(*Window, 1);
        // Each key goes to the focused playlist. Space pauses, which gives pbReady, and Space
        // again resumes.
        QTest::keyClick(Window->lbFiles, Qt::Key_Return); // plays the selected row
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(State(), pbPlaying);
        QTest::keyClick(Window->lbFiles, Qt::Key_Space);
        QCOMPARE(State(), pbReady);
        QTest::keyClick(Window->lbFiles, Qt::Key_Space);
        Window->Transport().ProcessMessages();
        QCOMPARE(State(), pbPlaying);
        QCOMPARE(Window->CurrentIndex(), 1);
        // Ctrl+Right and Ctrl+Left move to the next and previous row and keep playing.
        QTest::keyClick(Window->lbFiles, Qt::Key_Right, Qt::ControlModifier);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 2);
        QTest::keyClick(Window->lbFiles, Qt::Key_Left, Qt::ControlModifier);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(State(), pbPlaying);
        Window->acStopExecute();
        SelectRow(*Window, 0);
        // When idle, Space plays the selected row instead of resuming.
        QTest::keyClick(Window->lbFiles, Qt::Key_Space); // idle: plays the selected row
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(State(), pbPlaying);
    }

    // The transport's keys from widgets with keys of their own: a spin box would type
    // Space and move its cursor with Ctrl+arrows; a check box and a button, which
    // click on Space, leave it to the shortcut.
    void theTransportsKeysWorkWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("Focus");
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Modifiers");
        QTest::addColumn<int>("State");
        QTest::addColumn<int>("Row");
        // Each row gives the widget to focus, the key and its modifiers, and the state and current
        // row expected after the key.
        QTest::newRow("tempo, Space") << "edTempo" << int(Qt::Key_Space) << 0 << int(pbReady) << 1;
        QTest::newRow("tempo, Ctrl+Right") << "edTempo" << int(Qt::Key_Right) << int(Qt::ControlModifier) << int(pbPlaying) << 2;
        QTest::newRow("transposition, Ctrl+Left") << "edTranspose" << int(Qt::Key_Left) << int(Qt::ControlModifier) << int(pbPlaying) << 0;
        QTest::newRow("lock, Space") << "chkLock" << int(Qt::Key_Space) << 0 << int(pbReady) << 1;
        QTest::newRow("panic button, Space") << "btnPanic" << int(Qt::Key_Space) << 0 << int(pbReady) << 1;
    }

    void theTransportsKeysWorkWhereverTheFocusIs()
    {
        QFETCH(QString, Focus);
        QFETCH(int, Key);
        QFETCH(int, Modifiers);
        QFETCH(int, State);
        QFETCH(int, Row);
        PlayRow(1);
        QWidget* Part = Window->findChild<QWidget*>(Focus);
        FocusOn(*Part);
        QTest::keyClick(Part, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
        Window->Transport().ProcessMessages();
        QCOMPARE(int(this->State()), State);
        QCOMPARE(Window->CurrentIndex(), Row);
        // The tempo stays at 100 in every row, so no key was taken by the spin box.
        QCOMPARE(Window->pnlPlayControls->edTempo->value(), 100);
    }

    // A number being typed keeps its keys until it is entered (Ctrl+Left moves the
    // cursor), but Space, which a number never holds: it pauses and plays on, and
    // the number typed so far stays.
    void typingIntoTheTempoBoxKeepsItsKeys()
    {
        PlayRow(1);
        QSpinBox* Tempo = Window->pnlPlayControls->edTempo;
        FocusOn(*Tempo);
        for (int I = 0; I < 3; ++I)
            QTest::keyClick(Tempo, Qt::Key_Delete); // the cursor stands after "Tempo: "
        QTest::keyClicks(Tempo, "12");
        // Space pauses and resumes even while a number is half typed, and the text typed so far
        // ("12") is kept.
        QTest::keyClick(Tempo, Qt::Key_Space);
        QCOMPARE(State(), pbReady);
        QTest::keyClick(Tempo, Qt::Key_Space);
        Window->Transport().ProcessMessages();
        QCOMPARE(State(), pbPlaying);
        QCOMPARE(Tempo->text(), QString("Tempo: 12 %"));
        QTest::keyClicks(Tempo, "0");
        // While the number is still unentered, Ctrl+Left moves the spin box's cursor instead of
        // going to the previous song. Return then commits 120 with playback unchanged.
        QTest::keyClick(Tempo, Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(Tempo, Qt::Key_Return);
        Window->Transport().ProcessMessages();
        QCOMPARE(Tempo->value(), 120);
        QCOMPARE(State(), pbPlaying);
        QCOMPARE(Window->CurrentIndex(), 1);
        QTest::keyClick(Tempo, Qt::Key_Space); // entered: the keys are the transport's again
        QCOMPARE(State(), pbReady);
    }

    void commandLineFilesStartPlayback()
    {
        Window->PlayListLoader().ClearList();
        // Passing true starts playback from the first of the added files.
        Window->AddFiles({Songs[1], Songs[2]}, true);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(State(), pbPlaying);
    }

    void aMidiFileOnTheCommandLinePlays()
    {
        Window->PlayListLoader().ClearList();
        // A ".midi" file added this way plays too.
        Window->AddFiles({WriteScratchFile("wiersz.midi", SongBytes(2))}, true);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(State(), pbPlaying);
    }

    void clickOnThePositionBarSeeks()
    {
        Window->resize(400, 340);
        // With nothing loaded, a seek leaves the bar at 0.
        Window->progBar->OnSeek(100); // nothing loaded: nothing happens
        QCOMPARE(Window->progBar->value(), 0);
        PlayRow(0);
        Window->acPauseExecute();
        const int Width = Window->progBar->width();
        Window->progBar->OnSeek(Width / 2);
        const int32_t Position = Engine().Sequencer().Position();
        // Half the width should land near tick 40 * 96 / 2 = 1920. The tolerance is one pixel's
        // worth of ticks; a 384-pixel bar, for example, allows 10.
        QVERIFY2(std::abs(Position - 40 * 96 / 2) <= 40 * 96 / Width, qPrintable(QString::number(Position))); // within a pixel
        // The bar's value is then the sequencer's position.
        QCOMPARE(Window->progBar->value(), Position);
    }

    void removingRowsKeepsTheCurrentEntry()
    {
        PlayRow(1);
        SelectRow(*Window, 0);
        // Removing a row above the current one shifts the current index from 1 to 0 while it keeps
        // the same file.
        Window->acRemoveFileExecute();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(Window->PlayList().Items(0)->FileName, Songs[1]);
        SelectRow(*Window, 0);
        // Removing the current row leaves index -1 and one row in the list.
        Window->acRemoveFileExecute(); // the current entry: playback stops, nothing follows
        QCOMPARE(State(), pbIdle);
        QCOMPARE(Window->CurrentIndex(), -1);
        QCOMPARE(Window->PlayList().Count(), 1);
    }

    void closingWhilePlayingReleasesEverythingAndWritesTheSettings()
    {
        PlayRow(0);
        SetBoxes(true, true);
        // Close must succeed, release both ports, empty the list, write the settings file and
        // leave the sequencer stopped.
        const TEngine& Engine = this->Engine(); // the controller goes with the close
        QVERIFY(Window->close());
        QVERIFY(!Engine.PortA().Active());
        QVERIFY(!Engine.PortB().Active());
        QCOMPARE(Window->PlayList().Count(), 0);
        QVERIFY(QFile::exists(SettingsFileName()));
        QCOMPARE(Engine.Sequencer().State(), psStopped);
    }
};

BIVOXA_APP_TEST(MainWindowTest)
#include "MainWindowTest.moc"
