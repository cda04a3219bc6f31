// The karaoke view over a song with a long pause before its second line: the
// part sung, the next line, and the dots counting down to the line after the pause.
#include "AppTest.h"

#include "KarFixture.h"
#include "ShownLyrics.h"
#include "cmpMidiIterator.h"
#include "midi/SongFixture.h"
#include "playback/SongClock.h"
#include "widgets/KaraokeView.h"
#include "widgets/LyricsPanel.h"

#include <QLabel>

namespace {

// 96 ticks a quarter at 120 beats a minute: 192 ticks a second. The first line
// is sung from 1 s to 1.5 s, the second comes at 8 s, after 6.5 s of pause.
TBytes SongWithAPause()
{
    TTrackWriter Words;
    Words.Meta(0, 0x51, "\x07\xA1\x20")
        .Text(0, "@KMIDI KARAOKE FILE")
        .Text(192, "\\Pier")
        .Text(240, "wsza ")
        .Text(288, "zwrot")
        .Text(1536, "/Dru")
        .Text(1632, "gi ")
        .Text(1728, "wers");
    TTrackWriter Piano;
    Piano.Note(0, 1920);
    return SongOfTracks({Words, Piano});
}

} // namespace

class KaraokeViewTest : public QObject {
    Q_OBJECT

private slots:
    void theViewShowsTheSungPartTheNextLineAndTheCountdown()
    {
        const auto Song = SongFrom(SongWithAPause());
        TMidiPosition Position(nullptr);
        Position.SetMidiData(Song.get());
        TKaraokeView View;
        View.resize(800, 450);
        View.show();
        View.SetLyrics(TLyrics::FromSong(*Song), [&Song](int64_t Tick) { return PlayingTimeMs(*Song, static_cast<int32_t>(Tick), 100); });

        const QString First = "Pierwsza zwrot", Second = "Drugi wers";
        const struct {
            int64_t Milliseconds;
            int32_t TempoPercent;
            QString Line, Sung, Next;
            int Dots;
        } Moments[] = {
            {0, 100, First, "", Second, 0},              // a second's pause before the first line: no countdown
            {1300, 100, First, "Pierwsza ", Second, 0},
            {4900, 100, First, "Pierwsza zwrot", Second, 0}, // the pause, more than 3 s to go
            {5000, 100, First, "Pierwsza zwrot", Second, 3},
            {6000, 100, First, "Pierwsza zwrot", Second, 2},
            {7500, 100, First, "Pierwsza zwrot", Second, 1},
            {8000, 100, Second, "Dru", "", 0},           // the line has come
            {6000, 50, First, "Pierwsza zwrot", Second, 0}, // at half speed 4 s are still to come
            {6600, 50, First, "Pierwsza zwrot", Second, 3},
        };
        for (const auto& Moment : Moments) {
            Position.SetTime(Moment.Milliseconds);
            View.ShowPosition(Position.Tick(), Moment.Milliseconds, Moment.TempoPercent);
            const TShownLine Shown = ShownLine(*View.pnlWords->lblLine, QColor("#ffc83d"));
            const QString At = QString("at %1 ms, %2 %").arg(Moment.Milliseconds).arg(Moment.TempoPercent);
            QVERIFY2(Shown.Text == Moment.Line, qPrintable(At + ": " + Shown.Text));
            QVERIFY2(Shown.Sung == Moment.Sung, qPrintable(At + ": " + Shown.Sung));
            QVERIFY2(View.pnlWords->lblNextLine->text() == Moment.Next, qPrintable(At + ": " + View.pnlWords->lblNextLine->text()));
            QVERIFY2(View.Countdown() == Moment.Dots, qPrintable(At + QString(": %1 dots").arg(View.Countdown())));
            QCOMPARE(View.lblCountdown->text().count(QChar(0x25CF)), Moment.Dots);
        }
        View.ShowStart();
        QCOMPARE(ShownLine(*View.pnlWords->lblLine, QColor("#ffc83d")).Sung, QString());
        QCOMPARE(View.Countdown(), 0);
    }

    // A taller view shows larger words; a line too wide for a narrow one is
    // broken where a word ends, and the line being sung shows whole.
    void theTextGrowsWithTheViewAndLongLinesAreBroken()
    {
        const auto Song = SongFrom(SongOfTracks({TTrackWriter()
                .Lyric(0, "Szła ").Lyric(10, "dzie").Lyric(20, "wecz").Lyric(30, "ka ").Lyric(40, "do ")
                .Lyric(50, "la").Lyric(60, "secz").Lyric(70, "ka ").Lyric(80, "do ").Lyric(90, "zie").Lyric(100, "lo")
                .Lyric(110, "ne").Lyric(120, "go")}));
        TKaraokeView View;
        View.resize(300, 200);
        View.show();
        View.SetLyrics(TLyrics::FromSong(*Song), [](int64_t Tick) { return Tick; });
        const int Small = View.pnlWords->lblLine->font().pixelSize();
        QVERIFY(View.pnlWords->ShownLyrics().Lines().size() > 1);
        View.ShowPosition(65, 65, 100);
        const QLabel& Line = *View.pnlWords->lblLine;
        QVERIFY2(Line.fontMetrics().horizontalAdvance(ShownLine(Line).Text) <= Line.width(), qPrintable(ShownLine(Line).Text));
        QVERIFY(ShownLine(Line, QColor("#ffc83d")).Sung.endsWith("secz"));

        View.resize(1200, 700);
        QVERIFY(View.pnlWords->lblLine->font().pixelSize() > Small);
        QVERIFY(ShownLine(Line, QColor("#ffc83d")).Sung.endsWith("secz"));
    }
};

BIVOXA_APP_TEST(KaraokeViewTest)

#include "KaraokeViewTest.moc"
