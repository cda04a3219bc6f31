// The main window's keys for moving about the song loaded and for its loop:
// from the playlist and from the play controls, but not while a number is typed
// into a spin box, and not while nothing is loaded.
#include "AppTest.h"

#include "KarFixture.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/PlayControls.h"
#include "widgets/PlayListPanel.h"
#include "windows/uMain.h"

#include <QCheckBox>
#include <QSpinBox>

// Registers TLoop with Qt's meta-type system so that QTest::addColumn<TLoop> and QFETCH can carry
// a loop value per data row.
Q_DECLARE_METATYPE(TLoop)

namespace {

// 96 ticks a quarter of 500 ms, 40 quarters (20 s), markers at 1, 2 and 3 s.
TBytes SongWithMarkers()
{
    TTrackWriter Conductor;
    // Meta type 0x51 is the standard MIDI tempo event and 0x06 the marker event; the markers at
    // ticks 192, 384 and 576 fall on 1, 2 and 3 s at 96 ticks and 500 ms a quarter.
    Conductor.Meta(0, 0x51, "\x07\xA1\x20").Meta(192, 0x06, "Zwrotka").Meta(384, 0x06, "Refren").Meta(576, 0x06, "Zwrotka");
    TTrackWriter Notes;
    // One note of 3840 ticks, 40 quarters, sets the song's length to 20 s, so 5 s jumps stay well
    // inside it.
    Notes.Note(0, 3840);
    return SongOfTracks({Conductor, Notes});
}

} // namespace

class SongKeysTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;

    TPlayer& Player() { return *Window->Player(); }
    // Ticks, read straight from the sequencer, so the comparisons below use the same units as From
    // and To.
    int32_t Position() { return Window->Player()->Engine().Sequencer().Position(); }

    // The song loaded and paused at From, the keyboard on Part in the active window.
    void PausedAt(int32_t From, QWidget& Part)
    {
        SelectRow(*Window, 0);
        // The double-click starts the song; the transport's messages must be processed before its
        // state reads as playing.
        Window->pnlPlayList->lbFilesDblClick();
        Window->Transport().ProcessMessages();
        QCOMPARE(Player().State(), pbPlaying);
        Window->acPauseExecute();
        Player().Seek(From);
        // The actions' enabled states are refreshed after the pause and seek so the song's keys
        // are live before any key is sent.
        Window->ActionList1Update();
        Window->activateWindow();
        Part.setFocus();
        // Window activation and focus arrive asynchronously; key clicks sent earlier could reach
        // another widget.
        QVERIFY(WaitFor([&Part] { return Part.hasFocus(); }, 1000));
    }

private slots:
    void init()
    {
        // Removing the settings file makes each test start from the defaults, among them tempo 100
        // and transposition 0 checked below.
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->show();
        ChoosePorts(*Window, 1, 2);
        // Row 0 is the song with markers that PausedAt plays; row 1 is only there so the playlist
        // has another row to move to.
        Window->AddFiles({WriteScratchFile("zwrotki.mid", SongWithMarkers()), WriteScratchFile("inny.mid", SongBytes(4))}, false);
        Window->Transport().ProcessMessages();
    }
    void cleanup() { Window.reset(); }

    void theKeysMoveAboutTheSongAndMarkTheLoop_data()
    {
        QTest::addColumn<QString>("Focus");
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("From");
        QTest::addColumn<int>("To");
        QTest::addColumn<TLoop>("Loop");
        const TLoop None;
        QTest::newRow("Home") << "lbFiles" << int(Qt::Key_Home) << 600 << 0 << None;
        // 5 s is 10 quarters, 960 ticks: 600 + 960 = 1560, and on the next row 1536 - 960 = 576.
        QTest::newRow("Right, 5 s on") << "lbFiles" << int(Qt::Key_Right) << 600 << 1560 << None;
        QTest::newRow("Left, 5 s back") << "lbFiles" << int(Qt::Key_Left) << 1536 << 576 << None;
        // 200 is past the marker at 192, so the next marker is the one at 384.
        QTest::newRow("PageDown, the next marker") << "lbFiles" << int(Qt::Key_PageDown) << 200 << 384 << None;
        // From 600 the expected position is 384, not the nearer marker at 576.
        QTest::newRow("PageUp, the marker before") << "lbFiles" << int(Qt::Key_PageUp) << 600 << 384 << None;
        QTest::newRow("[, A") << "lbFiles" << int(Qt::Key_BracketLeft) << 600 << 600 << TLoop{600, TLoop::NoMark, false};
        QTest::newRow("], B") << "lbFiles" << int(Qt::Key_BracketRight) << 600 << 600 << TLoop{TLoop::NoMark, 600, false};
        QTest::newRow("L, the loop on") << "lbFiles" << int(Qt::Key_L) << 600 << 600
                                        << TLoop{TLoop::NoMark, TLoop::NoMark, true};
        // These rows send the same keys to the spin boxes and the loop check box while nothing is
        // being typed in them; the song still takes the keys.
        QTest::newRow("PageDown from the tempo box") << "edTempo" << int(Qt::Key_PageDown) << 200 << 384 << None;
        QTest::newRow("Home from the transposition box") << "edTranspose" << int(Qt::Key_Home) << 600 << 0 << None;
        QTest::newRow("L from the tempo box") << "edTempo" << int(Qt::Key_L) << 600 << 600
                                              << TLoop{TLoop::NoMark, TLoop::NoMark, true};
        QTest::newRow("[ from the loop box") << "chkLoop" << int(Qt::Key_BracketLeft) << 600 << 600
                                             << TLoop{600, TLoop::NoMark, false};
    }

    void theKeysMoveAboutTheSongAndMarkTheLoop()
    {
        QFETCH(QString, Focus);
        QFETCH(int, Key);
        QFETCH(int, From);
        QFETCH(int, To);
        QFETCH(TLoop, Loop);
        QWidget* Part = Window->findChild<QWidget*>(Focus);
        QVERIFY(Part != nullptr);
        PausedAt(From, *Part);
        QTest::keyClick(Part, Qt::Key(Key));
        QCOMPARE(Position(), To);
        QCOMPARE(Player().Loop(), Loop);
        QCOMPARE(Window->chkLoop->isChecked(), Loop.Enabled);
        // An unchanged tempo, transposition and current row show that the key went to the song and
        // not to the focused box or the playlist.
        QCOMPARE(Window->pnlPlayControls->edTempo->value(), 100);
        QCOMPARE(Window->pnlPlayControls->edTranspose->value(), 0);
        QCOMPARE(Window->CurrentIndex(), 0);
    }

    void aNumberBeingTypedKeepsTheKeys()
    {
        QSpinBox* Tempo = Window->pnlPlayControls->edTempo;
        PausedAt(200, *Tempo);
        // Three deletes clear the default value 100 so that "90" starts a fresh entry.
        for (int I = 0; I < 3; ++I)
            QTest::keyClick(Tempo, Qt::Key_Delete); // the cursor stands after "Tempo: "
        QTest::keyClicks(Tempo, "90");
        // Letters the box refuses, cursor moves, and a page step of the box.
        for (const Qt::Key Key : {Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_L, Qt::Key_Home, Qt::Key_Right,
                 Qt::Key_Left, Qt::Key_PageUp})
            QTest::keyClick(Tempo, Key);
        // While an entry is open the box takes every key, so the position, the loop and the check
        // box stay as they were.
        QCOMPARE(Position(), 200);
        QCOMPARE(Player().Loop(), TLoop{});
        QVERIFY(!Window->chkLoop->isChecked());
        QTest::keyClick(Tempo, Qt::Key_Return);
        // Return ends the entry; whatever value the box accepted must survive the next key.
        const int Entered = Tempo->value();
        QTest::keyClick(Tempo, Qt::Key_PageDown); // entered: the keys are the song's again
        QCOMPARE(Position(), 384);
        QCOMPARE(Tempo->value(), Entered);
    }

    // With nothing loaded Home is the playlist's: its first row.
    void idleTheKeysAreThePlaylists()
    {
        // Row 1 is selected but never played, so the player stays idle.
        SelectRow(*Window, 1);
        Window->ActionList1Update();
        Window->activateWindow();
        Window->lbFiles->setFocus();
        QVERIFY(WaitFor([this] { return Window->lbFiles->hasFocus(); }, 1000));
        QTest::keyClick(Window->lbFiles, Qt::Key_Home);
        QCOMPARE(CurrentRow(*Window), 0);
        QTest::keyClick(Window->lbFiles, Qt::Key_L);
        QVERIFY(!Window->chkLoop->isChecked());
        // With nothing loaded the loop check box is disabled, so L cannot switch it on.
        QVERIFY(!Window->chkLoop->isEnabled());
        QCOMPARE(Player().State(), pbIdle);
    }
};

BIVOXA_APP_TEST(SongKeysTest)
#include "SongKeysTest.moc"
