// The lyrics panel over a Polish .kar in Windows-1250, moved through song times
// as the player reports them and as seeks set them.
#include "AppTest.h"

#include "KarFixture.h"
#include "ShownLyrics.h"
#include "cmpMidiIterator.h"
#include "midi/SongFixture.h"
#include "widgets/LyricsPanel.h"

#include <QAccessible>
#include <QLabel>

#include <utility>

class LyricsPanelTest : public QObject {
    Q_OBJECT

private slots:
    void theSungSyllableFollowsTheSongTime()
    {
        // Position turns milliseconds into ticks through the song's tempo changes, and the panel
        // sees only ticks. At 100 beats a minute a quarter lasts 600 ms, and 3750 ms giving tick
        // 600 means 96 ticks a quarter.
        const auto Song = SongFrom(PolishKar());
        TMidiPosition Position(nullptr);
        Position.SetMidiData(Song.get());
        TLyricsPanel Panel;
        Panel.SetLyrics(TLyrics::FromSong(*Song));

        const QString First = "Wlazł kotek na płotek", Second = "i mruga", Third = "Śliczna to piosenka";
        const struct {
            int32_t Milliseconds;
            QString Line, Sung, Bold, Next;
        } Moments[] = {
            {0, First, "", "", Second},                     // before the singing
            {3750, First, "Wlazł kotek na pło", "pło", Second}, // 100 beats a minute: tick 600
            {5625, Second, "i mru", "mru", Third},             // tick 900
            {7800, Third, "Śliczna ", "na ", ""},              // 120 beats a minute from tick 960: tick 1305
            {1900, First, "Wlazł ko", "ko", Second},           // a seek back: tick 304
        };
        // The last moment goes back in time, so the panel must follow a seek backwards as well as
        // forwards.
        for (const auto& Moment : Moments) {
            Position.SetTime(Moment.Milliseconds);
            Panel.ShowTick(Position.Tick());
            const TShownLine Shown = ShownLine(*Panel.lblLine);
            const QString At = QString("at %1 ms").arg(Moment.Milliseconds);
            QVERIFY2(Shown.Text == Moment.Line, qPrintable(At + ": " + Shown.Text));
            QVERIFY2(Shown.Sung == Moment.Sung, qPrintable(At + ": " + Shown.Sung));
            // Bold is the syllable at the end of the sung part.
            QVERIFY2(Shown.Bold == Moment.Bold, qPrintable(At + ": " + Shown.Bold));
            QVERIFY2(Panel.lblNextLine->text() == Moment.Next, qPrintable(At + ": " + Panel.lblNextLine->text()));
        }
    }

    // A screen reader reads the line being sung as plain words, not the markup that colours it.
    void aScreenReaderReadsTheLineBeingSung()
    {
        TLyricsPanel Panel;
        Panel.SetLyrics(TLyrics::FromSong(*SongFrom(PolishKar())));
        QAccessibleInterface* Shown = QAccessible::queryAccessibleInterface(&Panel);
        QAccessibleInterface* Line = QAccessible::queryAccessibleInterface(Panel.lblLine);
        // Ticks 600 and 900 fall in the first and second lines, as the moments above show.
        for (const auto& [Tick, Text] : {std::pair{600, QString("Wlazł kotek na płotek")}, {900, QString("i mruga")}}) {
            Panel.ShowTick(Tick);
            QCOMPARE(Line->text(QAccessible::Name), Text);
            // The panel's description follows the line, while its name stays fixed.
            QCOMPARE(Shown->text(QAccessible::Description), Text);
        }
        QCOMPARE(Shown->text(QAccessible::Name), QString("Tekst piosenki"));
    }

    void aSongWithoutWordsEmptiesThePanel()
    {
        TLyricsPanel Panel;
        Panel.SetLyrics(TLyrics::FromSong(*SongFrom(PolishKar())));
        Panel.ShowTick(600);
        QVERIFY(!Panel.lblLine->text().isEmpty());
        // An empty TMidiData has no words, so both labels clear even at a tick that showed a line
        // before.
        Panel.SetLyrics(TLyrics::FromSong(TMidiData(nullptr)));
        Panel.ShowTick(600);
        QVERIFY(Panel.lblLine->text().isEmpty());
        QVERIFY(Panel.lblNextLine->text().isEmpty());
    }
};

BIVOXA_APP_TEST(LyricsPanelTest)

#include "LyricsPanelTest.moc"
