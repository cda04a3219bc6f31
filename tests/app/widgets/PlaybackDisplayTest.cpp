// The playback display without the main window: when the lyrics panel shows,
// and a click on the bar seeks only while the controller is there.
#include "AppTest.h"

#include "KarFixture.h"
#include "cmpMidiPlayer.h"
#include "playback/EngineFixture.h"
#include "widgets/ChannelLights.h"
#include "widgets/KaraokeView.h"
#include "widgets/LyricsPanel.h"
#include "ShownLyrics.h"
#include "widgets/PlaybackDisplay.h"
#include "widgets/PositionBar.h"
#include "playback/LoopMarks.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

class PlaybackDisplayTest : public QObject {
    Q_OBJECT
    QString Kar, Plain, Marked, SungFromTheStart;
    std::unique_ptr<TEngineFixture> Engine;
    std::unique_ptr<QWidget> Window; // the display's widgets, as the main window holds them
    TTransportPanel* Transport = nullptr;
    TLyricsPanel* Lyrics = nullptr;
    TChannelLights* Lights = nullptr;
    TKaraokeView* Karaoke = nullptr;
    QCheckBox* LyricsBox = nullptr;
    QCheckBox* LoopBox = nullptr;
    TPlaybackDisplay* Display = nullptr;

    TPlayer& Player() { return Engine->Player; }

    void Load(const QString& Path)
    {
        QVERIFY(Player().Open(Path));
        Display->SongLoaded(Player().SongLength());
    }

private slots:
    void initTestCase()
    {
        Kar = WriteScratchFile("display.kar", PolishKar());
        Plain = WriteScratchFile("display.mid", SongBytes(8));
        SungFromTheStart = WriteScratchFile("start.mid",
            SongOfTracks({TTrackWriter().Lyric(0, "Raz ").Lyric(96, "dwa\r").Lyric(192, "trzy").Note(0, 384)}));
        // 96 ticks a quarter of 500 ms, 2400 ticks (12.5 s); its own loop from 2 s to 6 s.
        TTrackWriter Conductor;
        Conductor.Meta(0, 0x51, "\x07\xA1\x20")
            .Meta(0, 0x06, "Pocz\xC4\x85tek")
            .Meta(384, 0x06, "loopStart")
            .Meta(768, 0x06, "Refren")
            .Meta(1152, 0x06, "loopEnd")
            .Meta(1920, 0x06, "Koda");
        TTrackWriter Notes;
        Notes.Note(0, 2400);
        Marked = WriteScratchFile("marked.mid", SongOfTracks({Conductor, Notes}));
    }

    void init()
    {
        Engine = std::make_unique<TEngineFixture>();
        Window = std::make_unique<QWidget>();
        auto* Action = new QAction(Window.get());
        Transport = new TTransportPanel(Player().Engine(), {Action, Action, Action, Action, Action, Action, Action, Action}, Window.get());
        Lyrics = new TLyricsPanel(Window.get());
        Lights = new TChannelLights(Player(), Window.get());
        Karaoke = new TKaraokeView(Window.get());
        Karaoke->hide(); // a window of its own in the program
        LyricsBox = new QCheckBox(Window.get());
        LyricsBox->setChecked(true);
        LoopBox = new QCheckBox(Window.get());
        auto* Layout = new QVBoxLayout(Window.get());
        for (QWidget* Part : std::initializer_list<QWidget*>{Lyrics, Lights, LyricsBox, LoopBox, Transport})
            Layout->addWidget(Part);
        Display = new TPlaybackDisplay(Player(), *Transport, *Lyrics, *Karaoke, *Lights, *LyricsBox, *LoopBox, Window.get());
        Window->resize(353, 300);
        Window->show();
    }

    void cleanup()
    {
        Window.reset();
        Engine.reset();
    }

    // Songs without words leave no empty panel behind, and the box hides the words at once.
    void theLyricsShowForASongWithWordsWhileTheBoxIsTicked_data()
    {
        QTest::addColumn<bool>("Words");
        QTest::addColumn<bool>("Ticked");
        QTest::newRow("words, ticked") << true << true;
        QTest::newRow("words, unticked") << true << false;
        QTest::newRow("no words, ticked") << false << true;
        QTest::newRow("no words, unticked") << false << false;
    }
    void theLyricsShowForASongWithWordsWhileTheBoxIsTicked()
    {
        QFETCH(bool, Words);
        QFETCH(bool, Ticked);
        Load(Kar); // a song with words first: the next one must not keep its panel
        LyricsBox->setChecked(Ticked);
        Load(Words ? Kar : Plain);
        QCOMPARE(Lyrics->isVisible(), Words && Ticked);
        LyricsBox->click();
        QCOMPARE(Lyrics->isVisible(), Words && !Ticked);
    }

    // While the box asks for words the panel's place is kept, with words or
    // without: what lies below it stays where the user may be about to click.
    void nothingBelowThePanelMovesAsSongsComeWithAndWithoutWords()
    {
        Load(Plain);
        QApplication::processEvents();
        const int LightsAt = Lights->mapTo(Window.get(), QPoint(0, 0)).y();
        for (const QString& Song : {Kar, Plain, Kar}) {
            Load(Song);
            QApplication::processEvents();
            QCOMPARE(Lights->mapTo(Window.get(), QPoint(0, 0)).y(), LightsAt);
        }
        LyricsBox->click(); // the user's own choice may move them
        QApplication::processEvents();
        QVERIFY(Lights->mapTo(Window.get(), QPoint(0, 0)).y() < LightsAt);
    }

    // After Stop the first line shows with nothing sung, also when its first
    // syllable is sung at the song's very start.
    void stopShowsTheFirstLineUnsung()
    {
        Load(SungFromTheStart);
        Player().Seek(200);
        Display->ShowPosition(200);
        QCOMPARE(ShownLine(*Lyrics->lblLine).Text, QString("trzy"));
        Display->PlayerStopped();
        const TShownLine Shown = ShownLine(*Lyrics->lblLine);
        QCOMPARE(Shown.Text, QString("Raz dwa"));
        QCOMPARE(Shown.Sung, QString());
        QCOMPARE(Lyrics->lblNextLine->text(), QString("trzy"));
        QCOMPARE(ShownLine(*Karaoke->pnlWords->lblLine, QColor("#ffc83d")).Sung, QString());
    }

    // The encoding chosen in the panel's menu reads the words again, and the
    // entry's controller keeps it.
    void theEncodingChosenReadsTheWordsAgain()
    {
        Load(Kar);
        QCOMPARE(Lyrics->Lyrics().Lines().front().Text(), std::string("Wlazł kotek na płotek"));
        const std::unique_ptr<QMenu> Menu(Lyrics->ContextMenu(nullptr));
        const QList<QAction*> Encodings = Menu->actions().front()->menu()->actions();
        QCOMPARE(Encodings.size(), 6);
        QVERIFY(Encodings.front()->isChecked()); // automatic
        const auto Western = std::find_if(Encodings.begin(), Encodings.end(),
            [](const QAction* Action) { return Action->text().startsWith("Windows-1252"); });
        QVERIFY(Western != Encodings.end());
        (*Western)->trigger();
        QVERIFY(Player().LyricsEncoding() == TTextEncoding::Windows1252);
        QCOMPARE(Lyrics->Lyrics().Lines().front().Text(), std::string("Wlaz³ kotek na p³otek"));
        QCOMPARE(Karaoke->pnlWords->Lyrics().Lines().front().Text(), std::string("Wlaz³ kotek na p³otek"));
    }

    void theBarSeeksUntilTheControllerGoes()
    {
        Load(Kar);
        TPositionBar& Bar = *Transport->Progress->progBar;
        Bar.OnSeek(Bar.width() / 2);
        const int32_t Sought = Player().Engine().Sequencer().Position();
        QVERIFY2(std::abs(Sought - Player().SongLength() / 2) <= Player().SongLength() / 10,
            qPrintable(QString("%1 of %2").arg(Sought).arg(Player().SongLength())));
        QCOMPARE(Bar.value(), Sought);

        Display->Close();
        Bar.OnSeek(Bar.width() / 4);
        QCOMPARE(Player().Engine().Sequencer().Position(), Sought);
    }

    // The time played and the song's length, as a screen reader reads the bar: as
    // text, and in seconds as its value; the handle dragged tells where it would seek.
    void theBarTellsAScreenReaderTheTime()
    {
        TPositionBar& Bar = *Transport->Progress->progBar;
        QAccessibleInterface* Read = QAccessible::queryAccessibleInterface(&Bar);
        QCOMPARE(Read->text(QAccessible::Name), QString("Pozycja utworu"));
        QCOMPARE(Read->text(QAccessible::Value), QString("brak utworu"));
        Load(Marked); // 12.5 s, a quarter of 500 ms in 96 ticks
        Transport->Progress->ShowPosition(1248);
        QCOMPARE(Read->text(QAccessible::Value), QString("00:06 z 00:12"));
        QAccessibleValueInterface* Value = Read->valueInterface();
        QVERIFY(Value);
        QCOMPARE(Value->currentValue().toDouble(), 6.5);
        QCOMPARE(Value->maximumValue().toDouble(), 12.5);
        QTest::mousePress(&Bar, Qt::LeftButton, {}, {Bar.width() / 4, Bar.height() / 2});
        QCOMPARE(Read->text(QAccessible::Value), QString("00:03 z 00:12"));
        QTest::mouseRelease(&Bar, Qt::LeftButton, {}, {Bar.width() / 4, Bar.height() / 2});
    }

    // The section between A and B shows, stronger while it loops; nothing changes outside it.
    void theBarShowsTheMarksAndTheSongsMarkers()
    {
        Load(Marked);
        TPositionBar& Bar = *Transport->Progress->progBar;
        const std::vector<int32_t> Markers = {0, 384, 768, 1152, 1920};
        QCOMPARE(Bar.Marks(), (TBarMarks{384, 1152, false, Markers}));
        const auto ColourAt = [&Bar](const QImage& Image, int32_t Tick) {
            return Image.pixel(static_cast<int>(static_cast<double>(Tick) * Bar.width() / Bar.maximum()), Bar.height() / 2);
        };
        const QImage WithMarks = Bar.grab().toImage();
        Player().SetLoop({384, 1152, true});
        QVERIFY(Bar.Marks().Looping);
        const QImage Looping = Bar.grab().toImage();
        Player().SetLoop({});
        QCOMPARE(Bar.Marks(), (TBarMarks{TBarMarks::None, TBarMarks::None, false, Markers}));
        const QImage Without = Bar.grab().toImage();
        QVERIFY(ColourAt(WithMarks, 600) != ColourAt(Without, 600));
        QVERIFY(ColourAt(Looping, 600) != ColourAt(WithMarks, 600));
        QCOMPARE(ColourAt(Looping, 1600), ColourAt(Without, 1600));
        QCOMPARE(ColourAt(WithMarks, 1600), ColourAt(Without, 1600));

        Display->PlayerStopped();
        QCOMPARE(Bar.Marks(), TBarMarks{});
    }

    void theLoopsBoxFollowsAndSwitchesTheControllersLoop()
    {
        LoopBox->click(); // nothing loaded: nothing to switch
        QVERIFY(!LoopBox->isChecked());
        Load(Marked);
        LoopBox->click();
        QCOMPARE(Player().Loop(), (TLoop{384, 1152, true}));
        QCOMPARE(Player().Engine().Sequencer().Loop(), (TLoopRange{384, 1152}));
        Player().SetLoop({384, 1152, false});
        QVERIFY(!LoopBox->isChecked());
        Player().SetLoop({384, 1152, true});
        QVERIFY(LoopBox->isChecked());
        Display->PlayerStopped();
        QVERIFY(!LoopBox->isChecked());
    }

    // The menu at the place under the mouse: A and B there, both cleared, a marker gone to.
    void theBarsMenuMarksTheLoopAndGoesToMarkers()
    {
        TPositionBar& Bar = *Transport->Progress->progBar;
        const auto MenuAt = [&Bar](int32_t Tick) -> QMenu* {
            const QPoint Where(static_cast<int>(static_cast<double>(Tick) * Bar.width() / Bar.maximum()), Bar.height() / 2);
            QContextMenuEvent Event(QContextMenuEvent::Mouse, Where, Bar.mapToGlobal(Where));
            QApplication::sendEvent(&Bar, &Event);
            return qobject_cast<QMenu*>(QApplication::activePopupWidget());
        };
        QVERIFY(!Bar.isEnabled()); // nothing loaded: a right click reaches the transport panel's menu, not the bar's
        Load(Marked);
        const int32_t AtA = Bar.ValueAt(static_cast<int>(static_cast<double>(960) * Bar.width() / Bar.maximum()));
        QMenu* Menu = MenuAt(960);
        QVERIFY(Menu != nullptr);
        Menu->findChild<QAction*>("acLoopStartHere")->trigger();
        Menu->close();
        QCOMPARE(Player().Loop(), (TLoop{AtA, 1152, false})); // B from the song's own loop
        const int32_t AtB = Bar.ValueAt(static_cast<int>(static_cast<double>(1440) * Bar.width() / Bar.maximum()));
        Menu = MenuAt(1440);
        QVERIFY(Menu->findChild<QAction*>("acClearLoopMarks")->isEnabled());
        Menu->findChild<QAction*>("acLoopEndHere")->trigger();
        Menu->close();
        QCOMPARE(Player().Loop(), (TLoop{AtA, AtB, false}));
        Menu = MenuAt(0);
        Menu->findChild<QAction*>("acClearLoopMarks")->trigger();
        Menu->close();
        QCOMPARE(Player().Loop(), TLoop{});

        Menu = MenuAt(0);
        QVERIFY(!Menu->findChild<QAction*>("acClearLoopMarks")->isEnabled());
        const QList<QAction*> Markers = Menu->findChild<QMenu*>("pmnMarkers")->actions();
        QStringList Texts;
        for (const QAction* Marker : Markers)
            Texts << Marker->text();
        QCOMPARE(Texts, (QStringList{"00:00  Początek", "00:02  loopStart", "00:04  Refren", "00:06  loopEnd", "00:10  Koda"}));
        Markers[2]->trigger();
        Menu->close();
        QCOMPARE(Player().Engine().Sequencer().Position(), 768);
    }
};

BIVOXA_APP_TEST(PlaybackDisplayTest)
#include "PlaybackDisplayTest.moc"
