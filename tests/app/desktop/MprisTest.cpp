// The player as the desktop sees it on the session bus: run on a private bus
// (dbus-run-session), asked through a connection of its own as another program would.
#include "AppTest.h"

#include "desktop/Mpris.h"
#include "desktop/MprisClient.h"

class MprisTest : public QObject {
    Q_OBJECT

    QStringList FCalled;

    TMprisHooks RecordingHooks()
    {
        const auto Record = [this](const char* Name) { return [this, Name] { FCalled.append(Name); }; };
        TMprisHooks Hooks;
        Hooks.Play = Record("Play");
        Hooks.Pause = Record("Pause");
        Hooks.PlayPause = Record("PlayPause");
        Hooks.Stop = Record("Stop");
        Hooks.Next = Record("Next");
        Hooks.Previous = Record("Previous");
        Hooks.Raise = Record("Raise");
        Hooks.PositionMs = [] { return int64_t(61250); };
        return Hooks;
    }

private slots:
    void initTestCase()
    {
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
        QCOMPARE(Property(TMpris::RootInterface, "CanQuit").toBool(), false);
        CallPlayer(TMpris::RootInterface, "Raise");
        CallPlayer(TMpris::RootInterface, "Quit"); // no hook: nothing happens
        QCOMPARE(FCalled, QStringList{"Raise"});
    }

    void statusChangesAreAnnouncedOnce()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TPropertiesHeard Heard;
        QCOMPARE(Property(TMpris::PlayerInterface, "PlaybackStatus").toString(), QString("Stopped"));
        Player.SetStatus(TMprisStatus::Playing);
        Player.SetStatus(TMprisStatus::Playing);
        Player.SetStatus(TMprisStatus::Paused);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        QCOMPARE(Heard.Changes, (QList<QVariantMap>{{{"PlaybackStatus", "Playing"}}, {{"PlaybackStatus", "Paused"}}}));
        QCOMPARE(Property(TMpris::PlayerInterface, "PlaybackStatus").toString(), QString("Paused"));
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 61250000LL);
    }

    void eachSongHasItsTitleLengthAndTrackId()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TPropertiesHeard Heard;
        QCOMPARE(TrackId(MetadataOverTheBus()), QString(NoTrack));

        Player.SetSong("Wlazł kotek", 83500);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 1; }));
        const QVariantMap First = Dictionary(Heard.Changes[0].value("Metadata"));
        QCOMPARE(First.value("xesam:title").toString(), QString("Wlazł kotek"));
        QCOMPARE(First.value("mpris:length").toLongLong(), 83500000LL);
        QCOMPARE(MetadataOverTheBus(), First);

        Player.SetSong("Wlazł kotek", 83500); // the same song again: nothing to tell
        Player.SetSong("Stary niedźwiedź", 42000);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        QCOMPARE(Heard.Changes.size(), 2);
        const QVariantMap Second = Dictionary(Heard.Changes[1].value("Metadata"));
        QCOMPARE(Second.value("xesam:title").toString(), QString("Stary niedźwiedź"));
        QVERIFY(TrackId(Second) != TrackId(First));

        Player.ClearSong();
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 3; }));
        QCOMPARE(Dictionary(Heard.Changes[2].value("Metadata")).keys(), QStringList{"mpris:trackid"});
        QCOMPARE(TrackId(MetadataOverTheBus()), QString(NoTrack));
    }

    void theNameIsGivenBackWhenThePlayerGoes()
    {
        {
            TMpris Player(RecordingHooks());
            QVERIFY(Player.Register());
        }
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, "Play").type(), QDBusMessage::ErrorMessage);
        QVERIFY(FCalled.isEmpty());
    }
};

BIVOXA_APP_TEST(MprisTest)

#include "MprisTest.moc"
