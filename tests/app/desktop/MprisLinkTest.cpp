// The main window on a private session bus (dbus-run-session): the desktop's
// requests drive its transport, and what it plays reads back over the bus.
#include "AppTest.h"

#include "KarFixture.h"
#include "desktop/Mpris.h"
#include "desktop/MprisClient.h"
#include "desktop/MprisLink.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "support/SystemPaths.h"
#include "widgets/PositionBar.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QApplication>
#include <QDBusObjectPath>
#include <QTimer>

namespace {

// The songs' lengths: 40 quarter notes each, at resolutions and tempos of their own.
constexpr qlonglong SongMicroseconds[] = {20'000'000, 30'000'000, 16'000'000};

QString Title(const QVariantMap& Metadata) { return Metadata.value("xesam:title").toString(); }

QByteArray Bytes(const TBytes& File)
{
    return QByteArray(reinterpret_cast<const char*>(File.data()), static_cast<qsizetype>(File.size()));
}

// A song whose first track is named Name.
QByteArray NamedSong(const std::string& Name)
{
    TTrackWriter Melody;
    Melody.Meta(0, 0x03, Name).Note(0, 96);
    return Bytes(SongOfTracks({Melody}));
}

// A .kar song in Windows-1250 whose "@T" headers are Headers, its first track named otherwise.
QByteArray KarSong(std::initializer_list<std::string> Headers)
{
    TTrackWriter Melody;
    Melody.Meta(0, 0x03, "Melodia").Note(0, 96);
    TTrackWriter Words;
    Words.Text(0, "@KMIDI KARAOKE FILE");
    for (const std::string& Header : Headers)
        Words.Text(0, "@T" + Header);
    Words.Text(0, "\\la");
    return Bytes(SongOfTracks({Melody, Words}));
}

} // namespace

class MprisLinkTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    QStringList Songs;

    TPlaybackState State() const { return Window->Player()->State(); }

    // A request as the desktop sends it; the window's posted work runs before the answer is read.
    void Request(const QString& Method, const QVariantList& Arguments = {})
    {
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, Method, Arguments).type(), QDBusMessage::ReplyMessage);
        Window->Transport().ProcessMessages();
    }

    void SetPosition(qlonglong Microseconds)
    {
        Request("SetPosition", {QVariant::fromValue(QDBusObjectPath(TrackId(MetadataOverTheBus()))), Microseconds});
    }

    // Runs Action while the window that Opens shows is open, modal, then closes it.
    void WhileModal(QAction* Opens, const std::function<void()>& Action)
    {
        QTimer::singleShot(0, this, [&] {
            QVERIFY(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            Action();
            QApplication::activeModalWidget()->close();
        });
        Opens->trigger();
    }

    // Plays a song added after the three of every test: row 3.
    void PlayAdded(const QString& Song)
    {
        Window->AddFiles({Song}, false);
        SelectRow(*Window, 3);
        Request("Play");
        QCOMPARE(Window->CurrentIndex(), 3);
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
        Window->Transport().ProcessMessages();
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
            // The position is told in whole milliseconds of the time heard.
            const qlonglong Heard = Property(TMpris::PlayerInterface, "Position").toLongLong();
            QVERIFY2(qAbs(Heard - SongPosition * 100 / Percent) < 1000, qPrintable(QString::number(Heard)));
        }
    }

    // A song longer than 32 bits of milliseconds hold (58 days): its length, and a seek
    // 250,000 quarters of 16.777 s in.
    void aSongOfMonthsIsToldAndSoughtWhole()
    {
        PlayAdded(WriteScratchFile("Miesiące.mid", SlowestSong(300000)));
        QCOMPARE(MetadataOverTheBus().value("mpris:length").toLongLong(), 5'033'100'000'000LL);
        Request("Pause");
        SetPosition(4'194'250'000'000LL);
        QCOMPARE(Engine().Sequencer().Position(), 96 * 250000);
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 4'194'250'000'000LL);
    }

    // The title a .kar header gives, else the first track's name, else the file's;
    // the performer from the .kar header; the file's URL with its bytes.
    void theSongIsDescribedByWhatItSays_data()
    {
        QTest::addColumn<QString>("Song");
        QTest::addColumn<QString>("Title");
        QTest::addColumn<QStringList>("Artists");
        QTest::newRow("no names") << WriteScratchFile("Kukułeczka.mid", SongBytes(4)) << "Kukułeczka" << QStringList{};
        QTest::newRow("a track name") << WriteScratchFile("janie.mid", NamedSong("Panie Janie")) << "Panie Janie"
                                      << QStringList{};
        QTest::newRow("a track name of spaces") << WriteScratchFile("cisza.mid", NamedSong("   ")) << "cisza"
                                                << QStringList{};
        QTest::newRow(".kar title and performer")
            << WriteScratchFile("niedzwiedz.kar", KarSong({"Stary nied\x9Fwied\x9F", "Ludowa"})) << "Stary niedźwiedź"
            << QStringList{"Ludowa"};
        QTest::newRow(".kar title alone") << WriteScratchFile("kotek.kar", KarSong({"Wlaz\xB3 kotek"})) << "Wlazł kotek"
                                          << QStringList{};
    }

    void theSongIsDescribedByWhatItSays()
    {
        QFETCH(QString, Song);
        QFETCH(QString, Title);
        QFETCH(QStringList, Artists);
        PlayAdded(Song);
        const QVariantMap Metadata = MetadataOverTheBus();
        QCOMPARE(::Title(Metadata), Title);
        QCOMPARE(Metadata.value("xesam:artist").toStringList(), Artists);
        QCOMPARE(Metadata.value("xesam:url").toString(), FileUrl(Song));
    }

    // The first song: 96 ticks a quarter of 500 ms; tick 960 is at 5 s as written.
    void theDesktopSeeksTheSong_data()
    {
        QTest::addColumn<int>("Percent");
        QTest::addColumn<QString>("Method");
        QTest::addColumn<qlonglong>("Microseconds");
        QTest::newRow("absolute") << 100 << "SetPosition" << 5'000'000LL;
        QTest::newRow("absolute at half the tempo") << 50 << "SetPosition" << 10'000'000LL;
        QTest::newRow("absolute at twice the tempo") << 200 << "SetPosition" << 2'500'000LL;
        QTest::newRow("relative") << 100 << "Seek" << 5'000'000LL;
        QTest::newRow("relative at half the tempo") << 50 << "Seek" << 10'000'000LL;
    }

    void theDesktopSeeksTheSong()
    {
        QFETCH(int, Percent);
        QFETCH(QString, Method);
        QFETCH(qlonglong, Microseconds);
        QCOMPARE(Property(TMpris::PlayerInterface, "CanSeek").toBool(), false);
        Request("Play");
        Request("Pause");
        Window->Player()->Seek(0);
        Window->Player()->SetTempoPercent(Percent);
        QCOMPARE(Property(TMpris::PlayerInterface, "CanSeek").toBool(), true);
        TSeeksHeard Heard;
        if (Method == "Seek")
            Request("Seek", {Microseconds});
        else
            SetPosition(Microseconds);
        QCOMPARE(Engine().Sequencer().Position(), 960);
        QCOMPARE(Window->progBar->value(), 960);
        QVERIFY(WaitFor([&] { return !Heard.Positions.isEmpty(); }));
        QCOMPARE(Heard.Positions, QList<qlonglong>{Microseconds});
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), Microseconds);
    }

    void aSeekOnThePositionBarIsAnnounced()
    {
        Request("Play");
        Request("Pause");
        TSeeksHeard Heard;
        Window->progBar->OnSeek(Window->progBar->width() / 2);
        const qlonglong Reached = qlonglong{Engine().Sequencer().Time()} * 1000;
        QVERIFY(Reached > 0);
        QVERIFY(WaitFor([&] { return !Heard.Positions.isEmpty(); }));
        QCOMPARE(Heard.Positions, QList<qlonglong>{Reached});
    }

    // The loop going back to its start moves the position as a seek does.
    void aJumpToTheLoopsStartIsAnnounced()
    {
        Request("Play");
        Window->Player()->SetLoop({0, 48, true}); // the first quarter second
        TSeeksHeard Heard;
        QVERIFY(WaitFor([&] { return !Heard.Positions.isEmpty(); }));
        QVERIFY(Heard.Positions.first() < 250'000);
        QCOMPARE(State(), pbPlaying);
    }

    // As a click on the position bar, which is greyed while nothing plays and out of reach under a modal window.
    void seeksTheWindowWouldRefuseDoNothing()
    {
        TSeeksHeard Heard;
        Request("Seek", {5'000'000LL});
        QCOMPARE(State(), pbIdle);
        Request("Play");
        Request("Pause");
        const int32_t Paused = Engine().Sequencer().Position();
        WhileModal(Window->acAbout, [&] {
            SetPosition(5'000'000);
            Request("Seek", {5'000'000LL});
        });
        QCOMPARE(Engine().Sequencer().Position(), Paused);
        Window->Player()->Seek(0); // its signal comes after any the requests had sent
        QVERIFY(WaitFor([&] { return !Heard.Positions.isEmpty(); }));
        QCOMPARE(Heard.Positions, QList<qlonglong>{0});
    }

    // As a file a later start hands over: added, and played when nothing plays and
    // no modal window is open (the row after the selected one, here the last).
    void anOpenedUriIsAddedAndPlayed_data()
    {
        QTest::addColumn<QString>("While"); // "", "playing" or "settings"
        QTest::addColumn<int>("Current");
        QTest::newRow("nothing plays") << "" << 3;
        QTest::newRow("a song plays") << "playing" << 2;
        QTest::newRow("the settings are open") << "settings" << -1;
    }

    void anOpenedUriIsAddedAndPlayed()
    {
        QFETCH(QString, While);
        QFETCH(int, Current);
        const QString Song = WriteScratchFile("Kukułeczka.mid", SongBytes(4));
        const auto Open = [&] { Request("OpenUri", {FileUrl(Song)}); };
        SelectRow(*Window, 2);
        if (While == "playing")
            Request("Play");
        if (While == "settings")
            WhileModal(Window->acSetup, Open);
        else
            Open();
        QCOMPARE(Window->PlayList().Count(), 4);
        QCOMPARE(Window->PlayList().Items(3)->FileName, Song);
        QCOMPARE(Window->CurrentIndex(), Current);
        QCOMPARE(State(), Current < 0 ? pbIdle : pbPlaying);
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
        WhileModal(Window->acSetup, [&] {
            for (const char* Method : {"Play", "PlayPause", "Next"})
                Request(Method);
            During = State();
        });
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
