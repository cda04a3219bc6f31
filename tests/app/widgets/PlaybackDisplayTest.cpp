// The playback display without the main window: when the lyrics panel shows,
// and a click on the bar seeks only while the controller is there.
#include "AppTest.h"

#include "KarFixture.h"
#include "cmpMidiPlayer.h"
#include "playback/EngineFixture.h"
#include "widgets/ChannelLights.h"
#include "widgets/LyricsPanel.h"
#include "widgets/PlaybackDisplay.h"
#include "widgets/PositionBar.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QVBoxLayout>

class PlaybackDisplayTest : public QObject {
    Q_OBJECT
    QString Kar, Plain;
    std::unique_ptr<TEngineFixture> Engine;
    std::unique_ptr<QWidget> Window; // the display's widgets, as the main window holds them
    TTransportPanel* Transport = nullptr;
    TLyricsPanel* Lyrics = nullptr;
    QCheckBox* LyricsBox = nullptr;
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
    }

    void init()
    {
        Engine = std::make_unique<TEngineFixture>();
        Window = std::make_unique<QWidget>();
        auto* Action = new QAction(Window.get());
        Transport = new TTransportPanel(Player().Engine(), {Action, Action, Action, Action, Action, Action, Action, Action}, Window.get());
        Lyrics = new TLyricsPanel(Window.get());
        auto* Lights = new TChannelLights(Player(), Window.get());
        LyricsBox = new QCheckBox(Window.get());
        LyricsBox->setChecked(true);
        auto* Layout = new QVBoxLayout(Window.get());
        for (QWidget* Part : std::initializer_list<QWidget*>{Lyrics, Lights, LyricsBox, Transport})
            Layout->addWidget(Part);
        Display = new TPlaybackDisplay(Player(), *Transport, *Lyrics, *Lights, *LyricsBox, Window.get());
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
};

BIVOXA_APP_TEST(PlaybackDisplayTest)
#include "PlaybackDisplayTest.moc"
