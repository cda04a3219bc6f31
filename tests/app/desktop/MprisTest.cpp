// The player as the desktop sees it on the session bus: run on a private bus
// (dbus-run-session), asked through a connection of its own as another program would.
#include "AppTest.h"

#include "desktop/Mpris.h"
#include "desktop/MprisClient.h"
#include "support/SystemPaths.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// The length of 83500 ms is what the seek rows measure against: 83.5 s, read back over the bus as
// 83500000 microseconds.
const TMprisSong Song{"Panie Janie", {}, "file:///nuty/janie.mid", 83500};

} // namespace

// Each test builds its own TMpris around RecordingHooks, registers it, and then checks only what
// crosses the bus: replies, properties and PropertiesChanged or Seeked signals.
class MprisTest : public QObject {
    Q_OBJECT

    QStringList FCalled;

    TMprisHooks RecordingHooks()
    {
        // Record returns one closure per hook; Name points at a string literal, so it stays valid
        // for as long as the hook is kept.
        const auto Record = [this](const char* Name) { return [this, Name] { FCalled.append(Name); }; };
        TMprisHooks Hooks;
        Hooks.Play = Record("Play");
        Hooks.Pause = Record("Pause");
        Hooks.PlayPause = Record("PlayPause");
        Hooks.Stop = Record("Stop");
        Hooks.Next = Record("Next");
        Hooks.Previous = Record("Previous");
        Hooks.Raise = Record("Raise");
        // A fixed position of 61250 ms: the seek rows add their offsets to it, and Position and
        // Seeked report it as 61250000 microseconds.
        Hooks.PositionMs = [] { return int64_t(61250); };
        Hooks.SeekTo = [this](int64_t PositionMs) { FCalled.append(QString("SeekTo %1").arg(PositionMs)); };
        Hooks.Open = [this](const QString& Path) { FCalled.append("Open " + Path); };
        return Hooks;
    }

private slots:
    void initTestCase()
    {
        // Both connections must be up; without a private bus every Register below would fail
        // instead of the test being skipped.
        if (!QDBusConnection::sessionBus().isConnected() || !Desktop().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
    }

    void init() { FCalled.clear(); }

    void theTransportMethodsRunTheirHooks()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        QCOMPARE(Player.RegisteredName(), QString(TMpris::ServiceName));
        const QStringList Methods = {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"};
        // Every call must get a plain reply, and FCalled equal to Methods shows one hook run per
        // method, in calling order.
        for (const QString& Method : Methods)
            QCOMPARE(CallPlayer(TMpris::PlayerInterface, Method).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(FCalled, Methods);
    }

    void theDesktopMayRaiseTheWindowButNotQuitIt()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        QCOMPARE(Property(TMpris::RootInterface, "Identity").toString(), QString("Bivoxa"));
        QCOMPARE(Property(TMpris::RootInterface, "DesktopEntry").toString(), QString("bivoxa"));
        QCOMPARE(Property(TMpris::RootInterface, "CanRaise").toBool(), true);
        // CanRaise is true and CanQuit false, so Quit below must leave FCalled untouched.
        QCOMPARE(Property(TMpris::RootInterface, "CanQuit").toBool(), false);
        CallPlayer(TMpris::RootInterface, "Raise");
        CallPlayer(TMpris::RootInterface, "Quit"); // no hook: nothing happens
        QCOMPARE(FCalled, QStringList{"Raise"});
    }

    void statusChangesAreAnnouncedOnce()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        // Heard starts listening after Register and before any change, so it holds only what the
        // SetStatus calls cause.
        TPropertiesHeard Heard;
        QCOMPARE(Property(TMpris::PlayerInterface, "PlaybackStatus").toString(), QString("Stopped"));
        Player.SetStatus(TMprisStatus::Playing);
        // A repeat of the current status: if it were sent, the first two changes would both read
        // Playing and the comparison below would fail.
        Player.SetStatus(TMprisStatus::Playing);
        Player.SetStatus(TMprisStatus::Paused);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        QCOMPARE(Heard.Changes, (QList<QVariantMap>{{{"PlaybackStatus", "Playing"}}, {{"PlaybackStatus", "Paused"}}}));
        QCOMPARE(Property(TMpris::PlayerInterface, "PlaybackStatus").toString(), QString("Paused"));
        // Position comes from the PositionMs hook: 61250 ms times 1000 gives 61250000, in
        // microseconds.
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 61250000LL);
    }

    void eachSongHasItsTitleLengthAndTrackId()
    {
        const TMprisSong Kotek{"Wlazł kotek", {"Ludowa"}, "file:///nuty/kotek.kar", 83500};
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TPropertiesHeard Heard;
        // Before any song, the track id read over the bus is NoTrack.
        QCOMPARE(TrackId(MetadataOverTheBus()), QString(NoTrack));

        Player.SetSong(Kotek);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 1; }));
        const QVariantMap First = Dictionary(Heard.Changes[0].value("Metadata"));
        QCOMPARE(First.value("xesam:title").toString(), QString("Wlazł kotek"));
        QCOMPARE(First.value("xesam:artist").toStringList(), QStringList{"Ludowa"});
        QCOMPARE(First.value("xesam:url").toString(), Kotek.Url);
        // The length of 83500 ms becomes 83500000 microseconds.
        QCOMPARE(First.value("mpris:length").toLongLong(), 83500000LL);
        // The Metadata property read later matches what the signal carried.
        QCOMPARE(MetadataOverTheBus(), First);

        Player.SetSong(Kotek); // the same song again: nothing to tell
        // This song has an empty artist list, which leaves xesam:artist out altogether, as the
        // check below shows.
        Player.SetSong({"Stary niedźwiedź", {}, "file:///nuty/niedzwiedz.mid", 42000});
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        // The wait allows more than two changes, and exactly two shows that the repeated Kotek
        // sent nothing.
        QCOMPARE(Heard.Changes.size(), 2);
        const QVariantMap Second = Dictionary(Heard.Changes[1].value("Metadata"));
        QCOMPARE(Second.value("xesam:title").toString(), QString("Stary niedźwiedź"));
        QVERIFY(!Second.contains("xesam:artist"));
        // Each loaded song gets a track id of its own.
        QVERIFY(TrackId(Second) != TrackId(First));

        Player.ClearSong();
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 3; }));
        // Once the song is cleared, the metadata is only the track id, and it reads NoTrack again.
        QCOMPARE(Dictionary(Heard.Changes[2].value("Metadata")).keys(), QStringList{"mpris:trackid"});
        QCOMPARE(TrackId(MetadataOverTheBus()), QString(NoTrack));
    }

    void seekingIsOfferedWhileASongIsLoaded()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TPropertiesHeard Heard;
        QCOMPARE(Property(TMpris::PlayerInterface, "CanSeek").toBool(), false);
        Player.SetSong(Song);
        // CanSeek follows whether a song is loaded; it is read here right after SetSong, with no
        // wait.
        QCOMPARE(Property(TMpris::PlayerInterface, "CanSeek").toBool(), true);
        Player.SetLength(41750); // another tempo: still seekable, nothing to tell of it
        Player.ClearSong();
        QCOMPARE(Property(TMpris::PlayerInterface, "CanSeek").toBool(), false);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 3; }));
        QCOMPARE(Heard.Changes[0].value("CanSeek"), QVariant(true));
        // Changes[1] comes from SetLength; CanSeek stayed true, so it is left out of that change.
        QVERIFY(!Heard.Changes[1].contains("CanSeek"));
        QCOMPARE(Heard.Changes[2].value("CanSeek"), QVariant(false));

        TMprisHooks WithoutSeeking = RecordingHooks();
        // Without a SeekTo hook, even a loaded song is not seekable; Other is never registered and
        // is asked directly.
        WithoutSeeking.SeekTo = nullptr;
        TMpris Other(WithoutSeeking);
        Other.SetSong(Song);
        QVERIFY(!Other.CanSeek());
    }

    // The song is 83.5 s long and stands at 61.25 s.
    void seekRequests_data()
    {
        QTest::addColumn<QString>("Method");
        QTest::addColumn<QString>("Track"); // "current": the song's own track id
        // For Seek this is an offset from the current position; for SetPosition it is the target
        // position itself.
        QTest::addColumn<qlonglong>("Microseconds");
        QTest::addColumn<bool>("Loaded");
        QTest::addColumn<QStringList>("Called");
        const QString Current = "current";
        // 61250 + 10000 = 71250 ms.
        QTest::newRow("forward") << "Seek" << "" << 10'000'000LL << true << QStringList{"SeekTo 71250"};
        // 61250 - 20000 = 41250 ms.
        QTest::newRow("back") << "Seek" << "" << -20'000'000LL << true << QStringList{"SeekTo 41250"};
        // 61250 - 70000 is below zero, so the target is clamped to 0.
        QTest::newRow("back past the start") << "Seek" << "" << -70'000'000LL << true << QStringList{"SeekTo 0"};
        // 61250 + 22250 = 83500 ms, exactly the length, so this is still a seek.
        QTest::newRow("forward to the end") << "Seek" << "" << 22'250'000LL << true << QStringList{"SeekTo 83500"};
        // 61250 + 22251 = 83501 ms, one past the length, so the player moves to the next song
        // instead of seeking.
        QTest::newRow("forward past the end") << "Seek" << "" << 22'251'000LL << true << QStringList{"Next"};
        QTest::newRow("relative, no song") << "Seek" << "" << 1'000'000LL << false << QStringList{};
        // 5000000 microseconds is 5000 ms.
        QTest::newRow("absolute") << "SetPosition" << Current << 5'000'000LL << true << QStringList{"SeekTo 5000"};
        QTest::newRow("absolute, the start") << "SetPosition" << Current << 0LL << true << QStringList{"SeekTo 0"};
        QTest::newRow("absolute, the end") << "SetPosition" << Current << 83'500'000LL << true
                                           << QStringList{"SeekTo 83500"};
        // One microsecond past the length: the request is ignored and no hook runs.
        QTest::newRow("absolute, past the end") << "SetPosition" << Current << 83'500'001LL << true << QStringList{};
        QTest::newRow("absolute, before the start") << "SetPosition" << Current << -1LL << true << QStringList{};
        // A track id other than the current one is ignored.
        QTest::newRow("absolute, another track") << "SetPosition" << "/org/bivoxa/track/999" << 5'000'000LL << true
                                                 << QStringList{};
        QTest::newRow("absolute, no song") << "SetPosition" << QString(NoTrack) << 5'000'000LL << false << QStringList{};
    }

    void seekRequests()
    {
        QFETCH(QString, Method);
        QFETCH(QString, Track);
        QFETCH(qlonglong, Microseconds);
        QFETCH(bool, Loaded);
        QFETCH(QStringList, Called);
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        if (Loaded)
            Player.SetSong(Song);
        // The current track id exists only after SetSong, so it is read over the bus here rather
        // than in the data function.
        if (Track == "current")
            Track = TrackId(MetadataOverTheBus());
        // Seek takes the offset alone, while SetPosition takes an object path and then the
        // position.
        const QVariantList Arguments = Method == "Seek" ? QVariantList{Microseconds}
                                                        : QVariantList{QVariant::fromValue(QDBusObjectPath(Track)), Microseconds};
        // Every row gets a plain reply, refused or not; only FCalled shows whether the request was
        // acted on.
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, Method, Arguments).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(FCalled, Called);
    }

    void aSeekIsAnnouncedWithThePositionReached()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TSeeksHeard Heard;
        // AnnounceSeek reads the PositionMs hook: 61250 ms goes out as 61250000 microseconds.
        Player.AnnounceSeek();
        QVERIFY(WaitFor([&] { return !Heard.Positions.isEmpty(); }));
        QCOMPARE(Heard.Positions, QList<qlonglong>{61'250'000});
    }

    // Songs and playlists of this machine are handed on; anything else is refused with an error.
    void openUriRequests_data()
    {
        QTest::addColumn<QString>("Uri");
        QTest::addColumn<QString>("Opened"); // empty: refused
        const QString Kar = WriteScratchFile("kotek.kar", SongBytes(4));
        const QString List = PlayListFile("lista.dpp", "Lista", {Kar});
        // A file name whose bytes are not valid UTF-8, written as raw bytes.
        const QString Foreign = WriteRawNamedFile("pi\xB3ka.mid", SongBytes(4));
        const QString Text = WriteScratchFile("notatki.txt", QByteArray("nuty"));
        QTest::newRow("a song") << FileUrl(Kar) << Kar;
        QTest::newRow("a playlist") << FileUrl(List) << List;
        QTest::newRow("a name not in UTF-8") << FileUrl(Foreign) << Foreign;
        // The refused rows are a missing file, a folder, a text file, a non-file scheme, and a
        // path with no scheme at all.
        QTest::newRow("a missing file") << FileUrl(Scratch().filePath("brak.mid")) << "";
        QTest::newRow("a folder") << FileUrl(Scratch().path()) << "";
        QTest::newRow("not a song") << FileUrl(Text) << "";
        QTest::newRow("another scheme") << "https://example.com/kotek.kar" << "";
        // A plain path names the same song as the first row, yet it is refused because it is not a
        // file URI.
        QTest::newRow("a bare path") << Kar << "";
    }

    void openUriRequests()
    {
        QFETCH(QString, Uri);
        QFETCH(QString, Opened);
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        // With an Open hook, file is the only scheme offered.
        QCOMPARE(Property(TMpris::RootInterface, "SupportedUriSchemes").toStringList(), QStringList{"file"});
        const QDBusMessage Reply = CallPlayer(TMpris::PlayerInterface, "OpenUri", {Uri});
        // Refusals come back as InvalidArgs errors, and no hook runs.
        if (Opened.isEmpty()) {
            QCOMPARE(Reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(Reply.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
            QVERIFY(FCalled.isEmpty());
        } else {
            QCOMPARE(Reply.type(), QDBusMessage::ReplyMessage);
            // The hook gets the local path, not the URI: FileUrl(Kar) arrives as Kar.
            QCOMPARE(FCalled, QStringList{"Open " + Opened});
        }
    }

    void withoutAnOpenHookNoUriIsTaken()
    {
        TMprisHooks Hooks = RecordingHooks();
        Hooks.Open = nullptr;
        TMpris Player(Hooks);
        QVERIFY(Player.Register());
        // Without the hook, no scheme is offered, and even a valid song URI gets an error.
        QCOMPARE(Property(TMpris::RootInterface, "SupportedUriSchemes").toStringList(), QStringList{});
        const QString Kar = WriteScratchFile("kotek.kar", SongBytes(4));
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, "OpenUri", {FileUrl(Kar)}).type(), QDBusMessage::ErrorMessage);
        QVERIFY(FCalled.isEmpty());
    }

    // The desktop reads the master volume and sets it, from 0 to 1: beyond either end it is that end.
    void theVolumeIsReadAndSet_data()
    {
        QTest::addColumn<double>("Asked");
        QTest::addColumn<double>("Set");
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("silent") << 0.0 << 0.0;
        // 1.5 is clamped to 1.0; the next row clamps -0.25 to 0.0.
        QTest::newRow("above full") << 1.5 << 1.0;
        QTest::newRow("below silent") << -0.25 << 0.0;
    }

    void theVolumeIsReadAndSet()
    {
        QFETCH(double, Asked);
        QFETCH(double, Set);
        TMprisHooks Hooks = RecordingHooks();
        // Volume belongs to the test and the hooks share it by reference, so after Set it holds
        // the value that actually reached SetVolume.
        double Volume = 0.8;
        Hooks.Volume = [&Volume] { return Volume; };
        Hooks.SetVolume = [&Volume](double Value) { Volume = Value; };
        TMpris Player(Hooks);
        QVERIFY(Player.Register());
        QCOMPARE(Property(TMpris::PlayerInterface, "Volume").toDouble(), 0.8);
        // The standard Properties.Set call; the value is wrapped in QDBusVariant because the
        // call's last argument is a variant.
        const QDBusMessage Reply = CallPlayer("org.freedesktop.DBus.Properties", "Set",
            {QString(TMpris::PlayerInterface), QString("Volume"), QVariant::fromValue(QDBusVariant(Asked))});
        QCOMPARE(Reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(Volume, Set);
        QCOMPARE(Property(TMpris::PlayerInterface, "Volume").toDouble(), Set);
    }

    void theNameIsGivenBackWhenThePlayerGoes()
    {
        {
            TMpris Player(RecordingHooks());
            QVERIFY(Player.Register());
        }
        // Player has left scope, so a call to Play now gets an error, and no hook runs.
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, "Play").type(), QDBusMessage::ErrorMessage);
        QVERIFY(FCalled.isEmpty());
    }
};

BIVOXA_APP_TEST(MprisTest)

#include "MprisTest.moc"
