// The time beside the position bar, its tooltip and dragging its handle, in the
// main window over songs with a tempo map, at several tempos.
#include "AppTest.h"

#include "KarFixture.h"
#include "playback/SongClock.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "playlist/PlayListLoader.h"
#include "windows/uMain.h"
#include "widgets/PlayListPanel.h"
#include "widgets/PositionBar.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolTip>

#include <cmath>
#include <utility>

namespace {

// 100 beats a minute for 100 quarters (60 s), then 120 for 100 more (50 s): 1:50 in all.
TBytes TempoMapSong()
{
    TTrackWriter Conductor;
    Conductor.Meta(0, 0x51, "\x09\x27\xC0").Meta(9600, 0x51, "\x07\xA1\x20");
    TTrackWriter Notes;
    Notes.Note(0, 19200);
    return SongOfTracks({Conductor, Notes});
}

} // namespace

class SongTimeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }

    TPositionBar& Bar() { return *Window->progBar; }

    // Loads the row's song and pauses it at its start.
    void Load(int Row)
    {
        SelectRow(*Window, Row);
        Window->pnlPlayList->lbFilesDblClick();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->Player()->State(), pbPlaying);
        Window->acPauseExecute();
        Window->Player()->Seek(0);
    }

    // The pixel whose value is nearest Tick.
    int XOfTick(int32_t Tick) { return static_cast<int>(std::lround(static_cast<double>(Tick) * Bar().width() / Bar().maximum())); }

    QString ToolTipAt(int X)
    {
        const QPoint Where(X, Bar().height() / 2);
        QHelpEvent Event(QEvent::ToolTip, Where, Bar().mapToGlobal(Where));
        QApplication::sendEvent(&Bar(), &Event);
        return QToolTip::text();
    }

    void SendMouse(QEvent::Type Type, int X, Qt::MouseButton Button, Qt::MouseButtons Held)
    {
        const QPointF Where(X, Bar().height() / 2);
        QMouseEvent Event(Type, Where, Bar().mapToGlobal(Where), Button, Held, Qt::NoModifier);
        QApplication::sendEvent(&Bar(), &Event);
    }

    bool TimeShows(const QString& Text) { return WaitFor([&] { return Window->lblTime->text() == Text; }, 2000); }

private slots:
    void init()
    {
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->resize(420, 400);
        Window->show();
        ChoosePorts(*Window, 1, 2);
        // 240 quarters of 16.777 s: 1:07:06; 300,000 of them: 58 days, past what 32 bits of milliseconds hold.
        Window->AddFiles({WriteScratchFile("map.mid", TempoMapSong()), WriteScratchFile("hour.mid", SlowestSong(240)),
                             WriteScratchFile("months.mid", SlowestSong(300000))},
            false);
        Window->Transport().ProcessMessages();
    }
    void cleanup() { Window.reset(); }

    void clockTexts_data()
    {
        QTest::addColumn<qint64>("Elapsed");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<QString>("Text");
        QTest::newRow("nothing") << qint64{0} << qint64{0} << "00:00 / 00:00";
        QTest::newRow("minutes") << qint64{83999} << qint64{245000} << "01:23 / 04:05";
        QTest::newRow("total rounded") << qint64{1000} << qint64{9600} << "00:01 / 00:10";
        QTest::newRow("just under an hour") << qint64{59999} << qint64{3599499} << "00:59 / 59:59";
        QTest::newRow("rounded up to an hour") << qint64{59999} << qint64{3599500} << "0:00:59 / 1:00:00";
        QTest::newRow("hours") << qint64{3723000} << qint64{4026480} << "1:02:03 / 1:07:06";
    }

    void clockTexts()
    {
        QFETCH(qint64, Elapsed);
        QFETCH(qint64, Total);
        QFETCH(QString, Text);
        QCOMPARE(ElapsedAndTotalText(Elapsed, Total), Text);
    }

    void theTimeFollowsTheTempoMapAndTheTempo_data()
    {
        QTest::addColumn<int>("Row");
        QTest::addColumn<int>("Percent");
        QTest::addColumn<int>("Tick");
        QTest::addColumn<QString>("Text");
        const struct {
            int Row, Percent, Tick;
            const char* Text;
        } Cases[] = {
            {0, 100, 0, "00:00 / 01:50"}, {0, 100, 4800, "00:30 / 01:50"}, {0, 100, 14400, "01:25 / 01:50"},
            {0, 100, 19200, "01:50 / 01:50"},
            {0, 50, 4800, "01:00 / 03:40"}, {0, 50, 9600, "02:00 / 03:40"}, {0, 50, 14400, "02:50 / 03:40"},
            {0, 200, 4800, "00:15 / 00:55"}, {0, 200, 9600, "00:30 / 00:55"}, {0, 200, 14400, "00:42 / 00:55"},
            {1, 100, 96 * 60, "0:16:46 / 1:07:06"}, {1, 50, 96 * 60, "0:33:33 / 2:14:13"},
            {1, 200, 96 * 60, "08:23 / 33:33"}, // under an hour now: no hours
            {2, 100, 0, "0:00:00 / 1398:05:00"}, {2, 100, 96 * 250000, "1165:04:10 / 1398:05:00"},
            {2, 50, 96 * 250000, "2330:08:20 / 2796:10:00"},
        };
        for (const auto& Case : Cases)
            QTest::addRow("song %d at %d %%, tick %d", Case.Row, Case.Percent, Case.Tick)
                << Case.Row << Case.Percent << Case.Tick << QString(Case.Text);
    }

    void theTimeFollowsTheTempoMapAndTheTempo()
    {
        QFETCH(int, Row);
        QFETCH(int, Percent);
        QFETCH(int, Tick);
        QFETCH(QString, Text);
        Load(Row);
        Window->Player()->Seek(Tick);
        Window->Player()->SetTempoPercent(Percent); // through the tempo control, while paused: the labels follow at once
        QVERIFY2(TimeShows(Text), qPrintable(Window->lblTime->text()));
    }

    // The time follows the position back as well as forward, and starts afresh with another song.
    void theTimeFollowsSeeksBackAndTheNextSong()
    {
        int Loaded = 0;
        Load(Loaded);
        const struct {
            int Row, Tick;
            const char* Text;
        } Steps[] = {
            {0, 14400, "01:25 / 01:50"}, {0, 4800, "00:30 / 01:50"}, {0, 19200, "01:50 / 01:50"},
            {1, 96 * 60, "0:16:46 / 1:07:06"}, {1, 0, "0:00:00 / 1:07:06"},
        };
        for (const auto& Step : Steps) {
            if (std::exchange(Loaded, Step.Row) != Step.Row)
                Load(Step.Row);
            Window->Player()->Seek(Step.Tick);
            QVERIFY2(TimeShows(Step.Text), qPrintable(Window->lblTime->text() + " at tick " + QString::number(Step.Tick)));
        }
    }

    // The playlist shows a song's length as the bar does, hours only from an hour on.
    void theListShowsLengthsAsTheBarDoes_data()
    {
        QTest::addColumn<int>("Row");
        QTest::addColumn<QString>("Length");
        QTest::newRow("minutes") << 0 << "01:50";
        QTest::newRow("an hour") << 1 << "1:07:06";
        QTest::newRow("months") << 2 << "1398:05:00";
    }

    void theListShowsLengthsAsTheBarDoes()
    {
        QFETCH(int, Row);
        QFETCH(QString, Length);
        Window->PlayListLoader().WaitForDurations();
        const TPlayListModel& PlayList = Window->PlayList();
        QCOMPARE(PlayList.data(PlayList.index(Row), TPlayListModel::DurationTextRole).toString(), Length);
        Load(Row);
        QVERIFY2(TimeShows("00:00 / " + Length) || TimeShows("0:00:00 / " + Length), qPrintable(Window->lblTime->text()));
    }

    void theTimeIsZeroWhenNothingIsLoaded()
    {
        Load(0);
        Window->Player()->Seek(4800);
        QVERIFY(TimeShows("00:30 / 01:50"));
        Window->acStopExecute();
        QCOMPARE(Window->lblTime->text(), QString("00:00 / 00:00"));
        QVERIFY(!Window->lblTime->isEnabled());
    }

    void theBarTellsTheTimeUnderTheMouse()
    {
        const QString Hint = Bar().toolTip();
        QCOMPARE(ToolTipAt(50), Hint); // nothing loaded: what the bar is for
        Load(0);
        const int X = XOfTick(4840); // 30.25 s: a pixel either way stays in the same second
        QCOMPARE(ToolTipAt(X), QString("00:30"));
        Window->Player()->SetTempoPercent(50);
        QCOMPARE(ToolTipAt(X), QString("01:00"));
        Load(1);
        Window->Player()->SetTempoPercent(50);
        // Half the song at 50 %: 1:07:06, give or take what a pixel spans in so long a song.
        const QString Half = ToolTipAt(XOfTick(96 * 120));
        QVERIFY2(QRegularExpression("^1:0[67]:\\d\\d$").match(Half).hasMatch(), qPrintable(Half));
    }

    void aDragSeeksOnlyOnRelease()
    {
        Load(0);
        const int From = XOfTick(4840), To = XOfTick(14480); // 30.25 s, 85.42 s
        SendMouse(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(Engine().Sequencer().Position(), 0);
        QCOMPARE(Bar().HandleValue(), Bar().ValueAt(To));
        QCOMPARE(Window->lblTime->text(), QString("01:25 / 01:50"));
        Window->Player()->TimerTick(); // a position report meanwhile moves neither the handle nor the time
        QCOMPARE(Bar().HandleValue(), Bar().ValueAt(To));
        QCOMPARE(Window->lblTime->text(), QString("01:25 / 01:50"));

        SendMouse(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!Bar().Dragging());
        QCOMPARE(Engine().Sequencer().Position(), Bar().ValueAt(To));
        QCOMPARE(Bar().value(), Bar().ValueAt(To));
        QCOMPARE(Window->lblTime->text(), QString("01:25 / 01:50"));

        QTest::mouseClick(&Bar(), Qt::LeftButton, {}, QPoint(From, Bar().height() / 2)); // a click seeks at once
        QCOMPARE(Engine().Sequencer().Position(), Bar().ValueAt(From));
        QCOMPARE(Window->lblTime->text(), QString("00:30 / 01:50"));
    }

    void aDragEndsWhenTheSongDoes()
    {
        Load(0);
        SendMouse(QEvent::MouseButtonPress, XOfTick(4840), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(Bar().Dragging());
        Window->acStopExecute(); // the bar is greyed under the mouse and gets no release
        QVERIFY(!Bar().Dragging());
        QCOMPARE(Bar().HandleValue(), 0);
    }
};

BIVOXA_APP_TEST(SongTimeTest)
#include "SongTimeTest.moc"
