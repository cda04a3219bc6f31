// The rules of the A and B marks: each set alone, one that would not leave A
// before B taking the other away, and marks a song cannot hold dropped.
#include "AppTest.h"

#include "playback/LoopMarks.h"

// Lets TLoop travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(TLoop)

namespace {

// A mark that is not set.
constexpr int32_t No = TLoop::NoMark;

} // namespace

class LoopMarksTest : public QObject {
    Q_OBJECT

private slots:
    // Setting one mark keeps the other mark and the on/off flag, unless A would no longer lie
    // strictly before B; then the other mark is cleared, e.g. A set to 384 with B at 384 leaves
    // {384, No}.
    void marksAreSetEachAlone_data()
    {
        QTest::addColumn<TLoop>("Before");
        QTest::addColumn<QString>("Mark"); // "A" or "B"
        QTest::addColumn<int>("Tick");
        QTest::addColumn<TLoop>("After");
        QTest::newRow("A alone") << TLoop{} << "A" << 96 << TLoop{96, No, false};
        QTest::newRow("B alone") << TLoop{} << "B" << 96 << TLoop{No, 96, false};
        QTest::newRow("A before B") << TLoop{No, 384, true} << "A" << 96 << TLoop{96, 384, true};
        QTest::newRow("A moved") << TLoop{192, 384, true} << "A" << 96 << TLoop{96, 384, true};
        QTest::newRow("A on B takes B away") << TLoop{96, 384, true} << "A" << 384 << TLoop{384, No, true};
        QTest::newRow("A past B takes B away") << TLoop{96, 384, false} << "A" << 500 << TLoop{500, No, false};
        QTest::newRow("B after A") << TLoop{96, No, false} << "B" << 384 << TLoop{96, 384, false};
        QTest::newRow("B on A takes A away") << TLoop{96, 384, true} << "B" << 96 << TLoop{No, 96, true};
        QTest::newRow("B before A takes A away") << TLoop{96, 384, true} << "B" << 0 << TLoop{No, 0, true};
    }

    void marksAreSetEachAlone()
    {
        QFETCH(TLoop, Before);
        QFETCH(QString, Mark);
        QFETCH(int, Tick);
        QFETCH(TLoop, After);
        // Rows marked "A" go through WithStart, all others through WithEnd.
        QCOMPARE(Mark == "A" ? Before.WithStart(Tick) : Before.WithEnd(Tick), After);
    }

    // A song of 768 ticks.
    void marksAreKeptWithinTheSong_data()
    {
        // Within(768) keeps a mark only from 0 to 768 inclusive, so B at 768 stays and B at 769
        // goes; a B not after A is dropped, and A is kept.
        QTest::addColumn<TLoop>("Given");
        QTest::addColumn<TLoop>("Kept");
        QTest::newRow("inside") << TLoop{96, 384, true} << TLoop{96, 384, true};
        QTest::newRow("B at the end") << TLoop{0, 768, true} << TLoop{0, 768, true};
        QTest::newRow("B past the end") << TLoop{96, 769, true} << TLoop{96, No, true};
        QTest::newRow("both past the end") << TLoop{800, 900, false} << TLoop{No, No, false};
        QTest::newRow("A below the start") << TLoop{-5, 384, true} << TLoop{No, 384, true};
        // Unlike WithStart and WithEnd, where the mark just set wins, here B always gives way to
        // A.
        QTest::newRow("B before A") << TLoop{384, 96, true} << TLoop{384, No, true};
        QTest::newRow("B on A") << TLoop{384, 384, true} << TLoop{384, No, true};
    }

    void marksAreKeptWithinTheSong()
    {
        QFETCH(TLoop, Given);
        QFETCH(TLoop, Kept);
        QCOMPARE(Given.Within(768), Kept);
    }

    // Played() gives a range only for a loop switched on with both marks set; every other case
    // gives {0, 0}.
    void onlyASwitchedOnPairOfMarksLoops_data()
    {
        QTest::addColumn<TLoop>("Loop");
        QTest::addColumn<int>("Start");
        QTest::addColumn<int>("End");
        QTest::newRow("on") << TLoop{96, 384, true} << 96 << 384;
        QTest::newRow("off") << TLoop{96, 384, false} << 0 << 0;
        QTest::newRow("on without A") << TLoop{No, 384, true} << 0 << 0;
        QTest::newRow("on without B") << TLoop{96, No, true} << 0 << 0;
    }

    void onlyASwitchedOnPairOfMarksLoops()
    {
        QFETCH(TLoop, Loop);
        QFETCH(int, Start);
        QFETCH(int, End);
        // The braces are wrapped in parentheses so their comma is not read as a QCOMPARE argument
        // separator.
        QCOMPARE(Loop.Played(), (TLoopRange{Start, End}));
    }
};

BIVOXA_APP_TEST(LoopMarksTest)
#include "LoopMarksTest.moc"
