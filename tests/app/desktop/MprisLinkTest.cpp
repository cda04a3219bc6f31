// The main window on a private session bus (dbus-run-session): the desktop's
// requests drive its transport, and what it plays reads back over the bus.
#include "AppTest.h"

#include "desktop/Mpris.h"
#include "desktop/MprisClient.h"
#include "desktop/MprisLink.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace {

// The songs' lengths: 40 quarter notes each, at resolutions and tempos of their own.
constexpr qlonglong SongMicroseconds[] = {20'000'000, 30'000'000, 16'000'000};

QString Title(const QVariantMap& Metadata) { return Metadata.value("xesam:title").toString(); }

} // namespace

class MprisLinkTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    QStringList Songs;

    TPlaybackState State() const { return Window->Player()->State(); }

    // A request as the desktop sends it; the window's posted work runs before the answer is read.
    void Request(const QString& Method)
    {
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, Method).type(), QDBusMessage::ReplyMessage);
        Window->ProcessMessages();
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected() || !Desktop().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
        Songs << WriteScratchFile("Wlazł kotek.mid", SongBytesAt(40, 96, 500000))
              << WriteScratchFile("Stary niedźwiedź.mid", SongBytesAt(40, 480, 750000))
              << WriteScratchFile("Panie Janie.mid", SongBytesAt(40, 192, 400000));
    }

    void init()
    {
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        QVERIFY(TMprisLink::Attach(*Window) != nullptr);
        Window->show();
        ChoosePorts(*Window, 1, 2);
        Window->AddFiles(Songs, false);
        Window->ProcessMessages();
    }
    void cleanup() { Window.reset(); }

    void theDesktopDrivesTheTransport_data()
    {
        QTest::addColumn<QStringList>("Methods"); // after Play
        QTest::addColumn<int>("State");
        QTest::addColumn<QString>("Status");
        QTest::addColumn<int>("Row"); // whose title the metadata carries; -1: none
        QTest::newRow("play") << QStringList{} << int(pbPlaying) << "Playing" << 0;
        QTest::newRow("pause") << QStringList{"Pause"} << int(pbReady) << "Paused" << 0;
        QTest::newRow("pause, play") << QStringList{"Pause", "Play"} << int(pbPlaying) << "Playing" << 0;
        QTest::newRow("play/pause") << QStringList{"PlayPause"} << int(pbReady) << "Paused" << 0;
        QTest::newRow("play/pause twice") << QStringList{"PlayPause", "PlayPause"} << int(pbPlaying) << "Playing" << 0;
        QTest::newRow("next") << QStringList{"Next"} << int(pbPlaying) << "Playing" << 1;
        QTest::newRow("next, next") << QStringList{"Next", "Next"} << int(pbPlaying) << "Playing" << 2;
        QTest::newRow("next past the last song") << QStringList{"Next", "Next", "Next"} << int(pbPlaying) << "Playing" << 2;
        QTest::newRow("next, previous") << QStringList{"Next", "Previous"} << int(pbPlaying) << "Playing" << 0;
        QTest::newRow("stop") << QStringList{"Stop"} << int(pbIdle) << "Stopped" << -1;
    }

    void theDesktopDrivesTheTransport()
    {
        QFETCH(QStringList, Methods);
        QFETCH(int, State);
        QFETCH(QString, Status);
        QFETCH(int, Row);
        QCOMPARE(PlaybackStatusOverTheBus(), QString("Stopped"));
        Request("Play");
        for (const QString& Method : Methods)
            Request(Method);
        QCOMPARE(int(this->State()), State);
        QCOMPARE(PlaybackStatusOverTheBus(), Status);
        const QVariantMap Metadata = MetadataOverTheBus();
        if (Row < 0) {
            QCOMPARE(TrackId(Metadata), QString(NoTrack));
            return;
        }
        QCOMPARE(Window->CurrentIndex(), Row);
        QCOMPARE(Title(Metadata), QFileInfo(Songs[Row]).completeBaseName());
        QCOMPARE(Metadata.value("mpris:length").toLongLong(), SongMicroseconds[Row]);
    }

    void eachSongIsAnnouncedWithATrackOfItsOwn()
    {
        TPropertiesHeard Heard;
        Request("Play");
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        const QVariantMap First = Dictionary(Heard.Changes[0].value("Metadata"));
        QCOMPARE(Title(First), QString("Wlazł kotek"));
        QCOMPARE(Heard.Changes[1], (QVariantMap{{"PlaybackStatus", "Playing"}}));

        Request("Next");
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 3 && Title(MetadataOverTheBus()) == "Stary niedźwiedź"; }));
        const QString Second = TrackId(MetadataOverTheBus());
        QVERIFY(Second != TrackId(First));
        QVERIFY(Second != QString(NoTrack));
    }

    void thePositionIsTheSongTime()
    {
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 0LL);
        Request("Play");
        QVERIFY(WaitFor([&] { return Property(TMpris::PlayerInterface, "Position").toLongLong() > 0; }));
        QVERIFY(Property(TMpris::PlayerInterface, "Position").toLongLong() < SongMicroseconds[0]);
        Request("Stop");
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 0LL);
    }

    // As the window's time labels: the length and the position the listener
    // hears at the playback tempo, and the same track at another tempo.
    void theTimesFollowThePlaybackTempo()
    {
        Request("Play");
        QVERIFY(WaitFor([&] { return Engine().Sequencer().Time() > 0; }));
        Request("Pause");
        const QString Track = TrackId(MetadataOverTheBus());
        const qlonglong SongPosition = qlonglong{Engine().Sequencer().Time()} * 1000;
        for (const int Percent : {50, 200, 100}) {
            Window->Player()->SetTempoPercent(Percent);
            const QVariantMap Metadata = MetadataOverTheBus();
            QCOMPARE(Metadata.value("mpris:length").toLongLong(), SongMicroseconds[0] * 100 / Percent);
            QCOMPARE(TrackId(Metadata), Track);
            QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), SongPosition * 100 / Percent);
        }
    }

    // As the window's buttons, which are disabled while nothing plays.
    void requestsTheWindowWouldRefuseDoNothing()
    {
        for (const char* Method : {"Next", "Previous", "Pause", "Stop"})
            Request(Method);
        QCOMPARE(State(), pbIdle);
        QCOMPARE(PlaybackStatusOverTheBus(), QString("Stopped"));
        Request("Play");
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(State(), pbPlaying);
    }

    // The settings are changed while nothing plays: with their window open the
    // window's buttons cannot be reached, and the desktop's requests are refused too.
    void requestsAreRefusedWhileTheSettingsWindowIsOpen()
    {
        TPlaybackState During = pbIdle;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(WaitFor([&] { return QApplication::activeModalWidget() == Window->frmSetup(); }));
            for (const char* Method : {"Play", "PlayPause", "Next"})
                Request(Method);
            During = State();
            Window->frmSetup()->accept();
        });
        Window->acSetup->trigger();
        QCOMPARE(int(During), int(pbIdle));
        QCOMPARE(State(), pbIdle);
        Request("Play");
        QCOMPARE(State(), pbPlaying);
    }

    void raiseShowsTheWindow()
    {
        Window->showMinimized();
        Window->hide();
        QCOMPARE(CallPlayer(TMpris::RootInterface, "Raise").type(), QDBusMessage::ReplyMessage);
        QVERIFY(Window->isVisible());
        QVERIFY(!Window->isMinimized());
    }
};

BIVOXA_APP_TEST(MprisLinkTest)

#include "MprisLinkTest.moc"
