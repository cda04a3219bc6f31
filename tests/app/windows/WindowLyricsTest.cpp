// The lyrics panel and the song information as the main window shows them: a
// Polish .kar in Windows-1250 played on a clock the test moves, seeks and stop.
#include "AppTest.h"

#include "KarFixture.h"
#include "ShownLyrics.h"
#include "support/TeskUtils.h"
#include "cmpMidiPlayer.h"
#include "widgets/KaraokeView.h"
#include "widgets/LyricsPanel.h"
#include "windows/uKaraoke.h"
#include "widgets/PlayListPanel.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "widgets/PositionBar.h"
#include "windows/uSongInfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QListView>
#include <QScrollBar>
#include <QWheelEvent>
#include <QMenu>

#include <atomic>
#include <cmath>

namespace {

constexpr int64_t NsPerMs = 1000000;

struct TExpectedLine {
    QString Line, Sung, Bold, Next;
};

const QString First = "Wlazł kotek na płotek", Second = "i mruga", Third = "Śliczna to piosenka";

} // namespace

class WindowLyricsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    std::atomic<int64_t> Now{0};
    QString Kar, Plain;

    // Plays the row's song on the test's clock, stepped by hand.
    void PlayRow(int Row)
    {
        SelectRow(*Window, Row);
        Window->pnlPlayList->lbFilesDblClick();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->Player()->State(), pbPlaying);
    }

    // The song plays on to Milliseconds after its start.
    void PlayTo(int64_t Milliseconds)
    {
        Now = Milliseconds * NsPerMs;
        Engine().Sequencer().TimerProc();
    }

    TShownLine Shown() { return ShownLine(*Window->pnlLyrics->lblLine); }

    // The panel comes to show Expected without being asked: the window follows the playing song.
    void VerifyShows(const TExpectedLine& Expected, const char* When)
    {
        const bool Reached = WaitFor([&] {
            const TShownLine Line = Shown();
            return Line.Text == Expected.Line && Line.Sung == Expected.Sung && Line.Bold == Expected.Bold;
        });
        const TShownLine Line = Shown();
        QVERIFY2(Reached, qPrintable(QString("%1: \"%2\", sung \"%3\", bold \"%4\"").arg(When, Line.Text, Line.Sung, Line.Bold)));
        QCOMPARE(Window->pnlLyrics->lblNextLine->text(), Expected.Next);
    }

private slots:
    void initTestCase()
    {
        Kar = WriteScratchFile("kotek.kar", PolishKar());
        Plain = WriteScratchFile("plain.mid", SongBytes(8));
    }

    void init()
    {
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->show();
        ChoosePorts(*Window, 1, 2);
        Window->AddFiles({Kar, Plain}, false);
        Window->Transport().ProcessMessages();
        Now = 0;
        Engine().Sequencer().SetManualSteps(true);
        Engine().Sequencer().Clock = [this] { return Now.load(); };
    }
    void cleanup() { Window.reset(); }

    void theSungSyllableFollowsPlaybackSeeksAndStop()
    {
        PlayRow(0);
        QVERIFY(Window->pnlLyrics->isVisible());
        VerifyShows({First, "", "", Second}, "at the start");
        PlayTo(3750); // 100 beats a minute: tick 600
        VerifyShows({First, "Wlazł kotek na pło", "pło", Second}, "at 3750 ms");
        PlayTo(5625); // tick 900
        VerifyShows({Second, "i mru", "mru", Third}, "at 5625 ms");
        PlayTo(7800); // 120 beats a minute from tick 960: tick 1305
        VerifyShows({Third, "Śliczna ", "na ", ""}, "at 7800 ms");

        const auto X = static_cast<int>(std::lround(330.0 * Window->progBar->width() / Window->progBar->maximum()));
        Window->progBar->OnSeek(X); // back to about tick 330, between "ko" (288) and "tek" (384)
        QVERIFY2(std::abs(Engine().Sequencer().Position() - 330) < 40, qPrintable(QString("%1 %2 %3").arg(Engine().Sequencer().Position()).arg(X).arg(Window->progBar->maximum())));
        VerifyShows({First, "Wlazł ko", "ko", Second}, "after the seek");

        Window->acStopExecute();
        Window->Transport().ProcessMessages();
        VerifyShows({First, "", "", Second}, "after stop");
    }

    // A song that ends by itself leaves its first line showing, nothing sung, in
    // the panel and in the karaoke view.
    void theSongsEndShowsItsFirstLineUnsung()
    {
        Window->acStopAfterSong->trigger();
        PlayRow(0);
        PlayTo(7800);
        VerifyShows({Third, "Śliczna ", "na ", ""}, "at 7800 ms");
        PlayTo(60000);
        QVERIFY(WaitFor([&] { return Window->Player()->State() != pbPlaying; }));
        Window->Transport().ProcessMessages();
        VerifyShows({First, "", "", Second}, "after the end");
        QCOMPARE(ShownLine(*Window->frmKaraoke()->View->pnlWords->lblLine).Text, First);
    }

    // F11 shows the karaoke view beside the main window, which stays usable, with
    // the line the panel shows; F11 again hides it.
    void f11ShowsTheKaraokeViewOfTheSongPlaying()
    {
        PlayRow(0);
        PlayTo(3750);
        VerifyShows({First, "Wlazł kotek na pło", "pło", Second}, "at 3750 ms");
        Window->acKaraoke->trigger();
        TfrmKaraoke& Karaoke = *Window->frmKaraoke();
        QVERIFY(Karaoke.isVisible());
        QVERIFY(!Karaoke.isModal());
        const TShownLine InView = ShownLine(*Karaoke.View->pnlWords->lblLine, QColor("#ffc83d"));
        QCOMPARE(InView.Text, First);
        QCOMPARE(InView.Sung, QString("Wlazł kotek na pło"));
        QCOMPARE(Karaoke.View->pnlWords->lblNextLine->text(), Second);
        Window->acNextExecute(); // the operator goes on with the main window
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        Window->acKaraoke->trigger();
        QVERIFY(!Karaoke.isVisible());
    }

    void thePanelShowsOnlyWordsAndOnlyWhenAsked()
    {
        PlayRow(0);
        QVERIFY(Window->pnlLyrics->isVisible());
        Window->chkLyrics->click();
        QVERIFY(!Window->pnlLyrics->isVisible());
        Window->chkLyrics->click();
        QVERIFY(Window->pnlLyrics->isVisible());
        PlayRow(1); // no words: no empty panel
        QVERIFY(!Window->pnlLyrics->isVisible());
        QVERIFY(Window->pnlLyrics->lblLine->text().isEmpty());
    }

    // The lyrics make the window taller instead of pushing the option boxes and
    // the status line out of sight at the smallest window.
    void theLyricsPanelKeepsEveryRowOfTheWindowInSight()
    {
        Window->resize(Window->minimumSize());
        PlayRow(0);
        QVERIFY(Window->pnlLyrics->isVisible());
        QApplication::processEvents();
        QVERIFY2(Window->height() >= Window->layout()->totalMinimumSize().height(),
            qPrintable(QString("%1 < %2").arg(Window->height()).arg(Window->layout()->totalMinimumSize().height())));
        const QRect Boxes(Window->chkAuto->mapTo(Window.get(), QPoint(0, 0)), Window->chkAuto->size());
        QVERIFY(Window->rect().contains(Boxes));
    }

    // In a short window the lyrics coming and going resize the list under the
    // playing row: the row stays in sight, until the user scrolls it away.
    void thePlayingRowStaysInSightUntilTheUserScrollsAway()
    {
        for (int I = 0; I < 10; ++I)
            Window->AddFiles({Plain, Kar}, false);
        Window->resize(Window->minimumSize());
        QListView& List = *Window->lbFiles;
        const auto InSight = [&List](int Row) { return List.visualRect(List.model()->index(Row, 0)).intersects(List.viewport()->rect()); };
        PlayRow(0);
        for (int Row = 1; Row < Window->PlayList().Count(); ++Row) {
            Window->acNextExecute();
            QApplication::processEvents(); // the layout makes room for the lyrics, or takes it back
            QCOMPARE(Window->CurrentIndex(), Row);
            QVERIFY2(InSight(Row), qPrintable(QString("row %1 at %2, lyrics %3").arg(Row).arg(List.visualRect(List.model()->index(Row, 0)).top()).arg(Window->pnlLyrics->isVisible())));
        }
        QVERIFY(Window->pnlLyrics->isVisible());
        const QPoint Middle = List.viewport()->rect().center();
        QWheelEvent Wheel(Middle, List.viewport()->mapToGlobal(Middle), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(List.viewport(), &Wheel);
        const int Scrolled = List.verticalScrollBar()->value();
        QVERIFY(!InSight(Window->CurrentIndex()));
        for (int Toggle = 0; Toggle < 2; ++Toggle) {
            Window->chkLyrics->click();
            QApplication::processEvents();
        }
        QCOMPARE(List.verticalScrollBar()->value(), Scrolled);
    }

    void songInformationOpensBesideTheWindowForTheSelectedRow()
    {
        QVERIFY(Window->pmnFiles->actions().contains(Window->acSongInfo));
        SelectRow(*Window, 0);
        Window->ActionList1Update();
        QVERIFY(Window->acSongInfo->isEnabled());
        Window->acSongInfo->trigger();
        TfrmSongInfo* Info = Window->frmSongInfo();
        QVERIFY(Info->isVisible());
        QVERIFY(!Info->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(Info->Field("Tytuł"), QString("Wlazł kotek"));
        QCOMPARE(Info->Field("Prawa autorskie"), QString("© 2026 Małgorzata"));
        QCOMPARE(Info->Field("Metrum"), QString("3/4"));
        QCOMPARE(Info->Field("Ścieżki"), QString("3"));

        PlayRow(1); // the window stays usable and shows the next song asked for
        SelectRow(*Window, 1);
        Window->acSongInfo->trigger();
        QCOMPARE(Info->Field("Tytuł"), QString());
        QCOMPARE(Info->Field("Ścieżki"), QString("2"));
    }

    void anUnreadableSongIsReportedInsteadOfShown()
    {
        Window->AddFiles({WriteScratchFile("broken.mid", QByteArray("MThd\0\0", 6))}, false);
        SelectRow(*Window, 2);
        TakeBoxes();
        Window->acSongInfo->trigger();
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t{1});
        QVERIFY(Boxes.front().Text.contains("broken.mid"));
        QCOMPARE(Boxes.front().Flags, mbIconError);
        QVERIFY(!Window->frmSongInfo()->isVisible());
    }
};

BIVOXA_APP_TEST(WindowLyricsTest)
#include "WindowLyricsTest.moc"
