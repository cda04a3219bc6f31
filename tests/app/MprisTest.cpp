// The player as the desktop sees it on the session bus: run on a private bus
// (dbus-run-session), asked through a connection of its own as another program would.
#include "AppTest.h"

#include "Mpris.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// The standard D-Bus interface whose Get reads one property and whose PropertiesChanged signal the
// player emits.
const char* const PropertiesInterface = "org.freedesktop.DBus.Properties";

// This is a named connection of its own rather than the application's sessionBus(), so requests
// pass through the bus daemon as another program's would. It is static, so every test and listener
// reuses the one connection.
QDBusConnection Desktop()
{
    static QDBusConnection Connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-desktop");
    return Connection;
}

// The server answers on this thread, so a call waits with the event loop running.
QDBusMessage CallPlayer(const QString& Interface, const QString& Method, const QVariantList& Arguments = {})
{
    // The call is addressed by the well-known service name, so it gets an error reply once no
    // TMpris holds that name.
    QDBusMessage Message = QDBusMessage::createMethodCall(TMpris::ServiceName, TMpris::ObjectPath, Interface, Method);
    Message.setArguments(Arguments);
    return Desktop().call(Message, QDBus::BlockWithGui);
}

QVariant Property(const QString& Interface, const QString& Name)
{
    // Get takes the interface and the property name, and the reply's single argument is a variant
    // wrapping the value.
    const QDBusMessage Reply = CallPlayer(PropertiesInterface, "Get", {Interface, Name});
    // An error reply has no arguments, so this gives an invalid QVariant, whose toString() is
    // empty and toBool() false.
    return Reply.arguments().isEmpty() ? QVariant() : Reply.arguments()[0].value<QDBusVariant>().variant();
}

// A dictionary as it comes over the bus, inside a variant.
QVariantMap Dictionary(const QVariant& Value) { return qdbus_cast<QVariantMap>(Value.value<QDBusArgument>()); }

// Metadata arrives as a dictionary inside a variant, so it needs Dictionary to unwrap it.
QVariantMap MetadataOverTheBus() { return Dictionary(Property(TMpris::PlayerInterface, "Metadata")); }

// The track id is an object path; if the key is missing the result is an empty string.
QString TrackId(const QVariantMap& Metadata) { return Metadata.value("mpris:trackid").value<QDBusObjectPath>().path(); }

} // namespace

// Records the player's PropertiesChanged signals from construction to destruction, so a test
// creates it just before the changes it wants to catch.
class TPropertiesHeard : public QObject {
    Q_OBJECT
public:
    TPropertiesHeard()
    {
        // The slot's argument types must match the signal's signature (string, dictionary, string
        // list), or the connection is not made.
        Desktop().connect(TMpris::ServiceName, TMpris::ObjectPath, PropertiesInterface, "PropertiesChanged", this,
            SLOT(Changed(QString, QVariantMap, QStringList)));
    }
    ~TPropertiesHeard() override
    {
        // Disconnects with the same arguments, so a later signal cannot reach this object after it
        // is destroyed.
        Desktop().disconnect(TMpris::ServiceName, TMpris::ObjectPath, PropertiesInterface, "PropertiesChanged", this,
            SLOT(Changed(QString, QVariantMap, QStringList)));
    }

    // Each entry is the changed-properties dictionary of one signal, in arrival order.
    QList<QVariantMap> Changes;

public slots:
    void Changed(const QString& Interface, const QVariantMap& Properties, const QStringList&)
    {
        // Changes to the root interface are dropped; only the player interface's are kept.
        if (Interface == TMpris::PlayerInterface)
            Changes.append(Properties);
    }
};

class MprisTest : public QObject {
    Q_OBJECT

    QStringList FCalled;

    // Each transport hook appends its own name to FCalled, so a test can compare which hooks ran
    // and in what order.
    TMprisHooks RecordingHooks()
    {
        // Record returns a closure per name; the names are string literals, so the captured
        // pointers stay valid.
        const auto Record = [this](const char* Name) { return [this, Name] { FCalled.append(Name); }; };
        TMprisHooks Hooks;
        Hooks.Play = Record("Play");
        Hooks.Pause = Record("Pause");
        Hooks.PlayPause = Record("PlayPause");
        Hooks.Stop = Record("Stop");
        Hooks.Next = Record("Next");
        Hooks.Previous = Record("Previous");
        Hooks.Raise = Record("Raise");
        // A fixed position in milliseconds: 61250 ms is read back over the bus as 61,250,000 µs in
        // statusChangesAreAnnouncedOnce.
        Hooks.PositionMs = [] { return int64_t(61250); };
        return Hooks;
    }

private slots:
    void initTestCase()
    {
        // The test is skipped if either the application's connection or the desktop's is down,
        // since every test needs both.
        if (!QDBusConnection::sessionBus().isConnected() || !Desktop().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
    }

    // Clearing before each test keeps one test's calls out of the next test's comparison.
    void init() { FCalled.clear(); }

    void theTransportMethodsRunTheirHooks()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        QCOMPARE(Player.RegisteredName(), QString(TMpris::ServiceName));
        const QStringList Methods = {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"};
        // Each method must get a normal reply, not an error, before its hook is checked.
        for (const QString& Method : Methods)
            QCOMPARE(CallPlayer(TMpris::PlayerInterface, Method).type(), QDBusMessage::ReplyMessage);
        // Six calls give six entries in the same order, so each hook ran exactly once.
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
        // Raise has a hook and is recorded.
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
        // Playing set twice in a row must give one signal, so exactly two changes are expected,
        // not three.
        Player.SetStatus(TMprisStatus::Playing);
        Player.SetStatus(TMprisStatus::Playing);
        Player.SetStatus(TMprisStatus::Paused);
        // Signals arrive asynchronously, so this waits for them with the event loop running.
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        QCOMPARE(Heard.Changes, (QList<QVariantMap>{{{"PlaybackStatus", "Playing"}}, {{"PlaybackStatus", "Paused"}}}));
        QCOMPARE(Property(TMpris::PlayerInterface, "PlaybackStatus").toString(), QString("Paused"));
        // The Position property comes from the PositionMs hook times 1000: 61250 ms gives
        // 61,250,000 µs.
        QCOMPARE(Property(TMpris::PlayerInterface, "Position").toLongLong(), 61250000LL);
    }

    void eachSongHasItsTitleLengthAndTrackId()
    {
        TMpris Player(RecordingHooks());
        QVERIFY(Player.Register());
        TPropertiesHeard Heard;
        // Before any song is set, the metadata carries the no-track path.
        QCOMPARE(TrackId(MetadataOverTheBus()), QString("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

        // The length is given in milliseconds: 83500 becomes an mpris:length of 83,500,000 µs.
        Player.SetSong("Wlazł kotek", 83500);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 1; }));
        const QVariantMap First = Dictionary(Heard.Changes[0].value("Metadata"));
        QCOMPARE(First.value("xesam:title").toString(), QString("Wlazł kotek"));
        QCOMPARE(First.value("mpris:length").toLongLong(), 83500000LL);
        // Reading the property returns the same dictionary that was announced.
        QCOMPARE(MetadataOverTheBus(), First);

        Player.SetSong("Wlazł kotek", 83500); // the same song again: nothing to tell
        Player.SetSong("Stary niedźwiedź", 42000);
        QVERIFY(WaitFor([&] { return Heard.Changes.size() >= 2; }));
        // Exactly two signals confirm that repeating the same song emitted nothing.
        QCOMPARE(Heard.Changes.size(), 2);
        const QVariantMap Second = Dictionary(Heard.Changes[1].value("Metadata"));
        QCOMPARE(Second.value("xesam:title").toString(), QString("Stary niedźwiedź"));
        // Each new song gets a track id different from the previous song's.
        QVERIFY(TrackId(Second) != TrackId(First));

        Player.ClearSong();
        QVERIFY(WaitFor([&] { return Heard.Changes.size() == 3; }));
        // After ClearSong the announced metadata holds only the track id key.
        QCOMPARE(Dictionary(Heard.Changes[2].value("Metadata")).keys(), QStringList{"mpris:trackid"});
        QCOMPARE(TrackId(MetadataOverTheBus()), QString("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    }

    void theNameIsGivenBackWhenThePlayerGoes()
    {
        {
            // The player is destroyed at the end of this block, which must release the bus name.
            TMpris Player(RecordingHooks());
            QVERIFY(Player.Register());
        }
        // With no owner of the name the call gets an error reply, and no hook runs.
        QCOMPARE(CallPlayer(TMpris::PlayerInterface, "Play").type(), QDBusMessage::ErrorMessage);
        QVERIFY(FCalled.isEmpty());
    }
};

BIVOXA_APP_TEST(MprisTest)

#include "MprisTest.moc"
