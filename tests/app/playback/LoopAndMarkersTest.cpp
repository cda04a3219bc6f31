// The controller's loop, markers and moves about the song: a song's own loop
// as its marks, what the sequencer loops, seeks by playing time and to markers.
#include "AppTest.h"

#include "KarFixture.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/PlayListPanel.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QCheckBox>
#include <QSignalSpy>

Q_DECLARE_METATYPE(TLoop)

namespace {

// 96 ticks a quarter of 500 ms, 40 quarters (20 s): markers at 1, 2 and 3 s, and
// the loop the song marks from 1 s to 3 s.
TBytes MarkedSong()
{
    TTrackWriter Conductor;
    Conductor.Meta(0, 0x51, "\x07\xA1\x20")
        .Meta(0, 0x06, "Intro")
        .Meta(192, 0x06, "loopStart")
        .Meta(384, 0x06, "Refren")
        .Meta(576, 0x06, "loopEnd");
    TTrackWriter Notes;
    Notes.Note(0, 3840);
    return SongOfTracks({Conductor, Notes});
}

} // namespace

class LoopAndMarkersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    QString Marked, Plain;

    TPlayer& Player() { return *Window->Player(); }
    TMidiPlayer& Sequencer() { return Window->Player()->Engine().Sequencer(); }

private slots:
    void initTestCase()
    {
        Marked = WriteScratchFile("marked.mid", MarkedSong());
        Plain = WriteScratchFile("plain.mid", SongBytes(40));
    }

    void init()
    {
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        ChoosePorts(*Window, 1, 2);
    }
    void cleanup() { Window.reset(); }

    void aSongsOwnLoopBecomesItsMarksWithTheOption_data()
    {
        QTest::addColumn<bool>("Option");
        QTest::addColumn<TLoop>("Loop");
        QTest::newRow("on") << true << TLoop{192, 576, false};
        QTest::newRow("off") << false << TLoop{};
    }

    void aSongsOwnLoopBecomesItsMarksWithTheOption()
    {
        QFETCH(bool, Option);
        QFETCH(TLoop, Loop);
        QVERIFY(Window->frmSetup()->PortsPage()->chkSongLoops->isChecked()); // on by default
        Window->frmSetup()->PortsPage()->chkSongLoops->setChecked(Option);
        Window->ApplySettings(); // as the settings window's OK does
        QSignalSpy Changed(&Player(), &TPlayer::LoopChanged);
        QVERIFY(Player().Open(Marked));
        QCOMPARE(Changed.size(), 1);
        QCOMPARE(Player().Loop(), Loop);
        QVERIFY(Sequencer().Loop().Empty()); // marks only: "Pętla" is off
        QCOMPARE(Player().Markers().size(), size_t(4));
        QCOMPARE(Player().Markers()[2], (TSongMarker{384, "Refren"}));
        // The next song comes with its own, or none.
        Player().SetLoop({96, 384, true});
        QVERIFY(Player().Open(Plain));
        QCOMPARE(Player().Loop(), TLoop{});
        QVERIFY(Player().Markers().empty());
        QVERIFY(Sequencer().Loop().Empty());
    }

    // "Powtarzaj utwór" loops the whole song (3840 ticks), unless the marks' loop plays.
    void theSequencerLoopsTheMarksOrTheWholeSong_data()
    {
        QTest::addColumn<TLoop>("Loop");
        QTest::addColumn<bool>("RepeatSong");
        QTest::addColumn<int>("Start");
        QTest::addColumn<int>("End");
        QTest::newRow("nothing") << TLoop{96, 384, false} << false << 0 << 0;
        QTest::newRow("the marks") << TLoop{96, 384, true} << false << 96 << 384;
        QTest::newRow("the song") << TLoop{96, 384, false} << true << 0 << 3840;
        QTest::newRow("the song, without marks") << TLoop{TLoop::NoMark, TLoop::NoMark, true} << true << 0 << 3840;
        QTest::newRow("the marks before the song") << TLoop{96, 384, true} << true << 96 << 384;
    }

    void theSequencerLoopsTheMarksOrTheWholeSong()
    {
        QFETCH(TLoop, Loop);
        QFETCH(bool, RepeatSong);
        QFETCH(int, Start);
        QFETCH(int, End);
        Window->chkRepeatSong->setChecked(RepeatSong); // before the song: kept from song to song
        QVERIFY(Player().Open(Plain));
        QSignalSpy Changed(&Player(), &TPlayer::LoopChanged);
        Player().SetLoop(Loop);
        QCOMPARE(Changed.size(), 1);
        QCOMPARE(Player().Loop(), Loop);
        QCOMPARE(Sequencer().Loop(), (TLoopRange{Start, End}));
        Window->chkRepeatSong->setChecked(false);
        QCOMPARE(Sequencer().Loop(), Loop.Played());
    }

    void marksKeepToTheSongAndNeedOne()
    {
        Player().SetLoop({96, 384, true});
        QCOMPARE(Player().Loop(), TLoop{}); // nothing loaded
        QVERIFY(Player().Open(Plain));
        Player().SetLoop({96, 5000, true});
        QCOMPARE(Player().Loop(), (TLoop{96, TLoop::NoMark, true}));
        QVERIFY(Sequencer().Loop().Empty());
    }

    // Playing time: at 50 % five seconds heard are two and a half of the song.
    void theSongMovesByPlayingTimeWithinItself_data()
    {
        QTest::addColumn<int>("Percent");
        QTest::addColumn<int>("From");
        QTest::addColumn<int>("ByMs");
        QTest::addColumn<int>("To");
        QTest::newRow("on") << 100 << 0 << 5000 << 960;
        QTest::newRow("back") << 100 << 1920 << -5000 << 960;
        QTest::newRow("on at half the tempo") << 50 << 0 << 5000 << 480;
        QTest::newRow("on at twice the tempo") << 200 << 0 << 5000 << 1920;
        QTest::newRow("back past the start") << 100 << 480 << -5000 << 0;
        QTest::newRow("on past the end") << 100 << 3500 << 5000 << 3840;
    }

    void theSongMovesByPlayingTimeWithinItself()
    {
        QFETCH(int, Percent);
        QFETCH(int, From);
        QFETCH(int, ByMs);
        QFETCH(int, To);
        QVERIFY(Player().Open(Marked));
        Player().SetTempoPercent(Percent);
        Player().Seek(From);
        QSignalSpy Jumped(&Player(), &TPlayer::PositionJumped);
        Player().SeekBy(ByMs);
        QCOMPARE(Sequencer().Position(), To);
        QCOMPARE(Jumped.size(), 1);
    }

    // Markers at 0, 192 (1 s), 384 (2 s) and 576 (3 s); one passed less than a
    // second ago is the one the position is at.
    void thePositionGoesToTheMarkers_data()
    {
        QTest::addColumn<int>("From");
        QTest::addColumn<bool>("Next");
        QTest::addColumn<int>("To");
        QTest::newRow("next from a marker") << 0 << true << 192;
        QTest::newRow("next between markers") << 200 << true << 384;
        QTest::newRow("next after the last") << 600 << true << 600;
        QTest::newRow("previous, past a marker") << 600 << false << 384;
        QTest::newRow("previous, just past a marker") << 400 << false << 192;
        QTest::newRow("previous at a marker") << 384 << false << 192;
        QTest::newRow("previous near the start") << 100 << false << 0;
    }

    void thePositionGoesToTheMarkers()
    {
        QFETCH(int, From);
        QFETCH(bool, Next);
        QFETCH(int, To);
        QVERIFY(Player().Open(Marked));
        Player().Seek(From);
        if (Next)
            Player().SeekToNextMarker();
        else
            Player().SeekToPreviousMarker();
        QCOMPARE(Sequencer().Position(), To);
    }

    // The desktop hears of it as of a seek.
    void aJumpToTheLoopsStartIsAPositionJump()
    {
        QVERIFY(Player().Open(Plain));
        Player().SetLoop({0, 48, true}); // a quarter of a second
        QSignalSpy Jumped(&Player(), &TPlayer::PositionJumped);
        Player().Play();
        QVERIFY(WaitFor([&] { return Jumped.size() > 0; }));
        QVERIFY(Sequencer().LoopJumps() > 0);
        QCOMPARE(Player().State(), pbPlaying);
        QVERIFY(Sequencer().Position() < 48);
    }
};

BIVOXA_APP_TEST(LoopAndMarkersTest)
#include "LoopAndMarkersTest.moc"
