/*
 * Helpers for talking to the player the way another program on the session bus would. Every call,
 * property read and signal subscription goes through one named connection to the player's service
 * name and object path, kept apart from the application's own sessionBus(). A property is read
 * with Properties.Get and unwrapped from its variant, and a dictionary value is then unwrapped
 * with qdbus_cast. The two listener classes subscribe in their constructors and unsubscribe in
 * their destructors with identical arguments. Each keeps what it hears in arrival order.
 */
#include "desktop/MprisClient.h"

#include "desktop/Mpris.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const char* const PropertiesInterface = "org.freedesktop.DBus.Properties";

} // namespace

// Tests compare TrackId of the metadata with this value when no song is set.
const char* const NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

QDBusConnection Desktop()
{
    // The connection is static, so every helper and listener shares it and signals are subscribed
    // on the same connection the calls use.
    static QDBusConnection Connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-desktop");
    return Connection;
}

QDBusMessage CallPlayer(const QString& Interface, const QString& Method, const QVariantList& Arguments)
{
    QDBusMessage Message = QDBusMessage::createMethodCall(TMpris::ServiceName, TMpris::ObjectPath, Interface, Method);
    Message.setArguments(Arguments);
    return Desktop().call(Message, QDBus::BlockWithGui);
}

QVariant Property(const QString& Interface, const QString& Name)
{
    const QDBusMessage Reply = CallPlayer(PropertiesInterface, "Get", {Interface, Name});
    // An error reply, such as when no player holds the name, has no arguments and so yields an
    // invalid QVariant instead of indexing past the end.
    return Reply.arguments().isEmpty() ? QVariant() : Reply.arguments()[0].value<QDBusVariant>().variant();
}

QVariantMap Dictionary(const QVariant& Value) { return qdbus_cast<QVariantMap>(Value.value<QDBusArgument>()); }

QVariantMap MetadataOverTheBus() { return Dictionary(Property(TMpris::PlayerInterface, "Metadata")); }

QString PlaybackStatusOverTheBus() { return Property(TMpris::PlayerInterface, "PlaybackStatus").toString(); }

QString TrackId(const QVariantMap& Metadata) { return Metadata.value("mpris:trackid").value<QDBusObjectPath>().path(); }

TPropertiesHeard::TPropertiesHeard()
{
    Desktop().connect(TMpris::ServiceName, TMpris::ObjectPath, PropertiesInterface, "PropertiesChanged", this,
        SLOT(Changed(QString, QVariantMap, QStringList)));
}

TPropertiesHeard::~TPropertiesHeard()
{
    Desktop().disconnect(TMpris::ServiceName, TMpris::ObjectPath, PropertiesInterface, "PropertiesChanged", this,
        SLOT(Changed(QString, QVariantMap, QStringList)));
}

void TPropertiesHeard::Changed(const QString& Interface, const QVariantMap& Properties, const QStringList&)
{
    if (Interface == TMpris::PlayerInterface)
        Changes.append(Properties);
}

TSeeksHeard::TSeeksHeard()
{
    Desktop().connect(
        TMpris::ServiceName, TMpris::ObjectPath, TMpris::PlayerInterface, "Seeked", this, SLOT(Seeked(qlonglong)));
}

TSeeksHeard::~TSeeksHeard()
{
    Desktop().disconnect(
        TMpris::ServiceName, TMpris::ObjectPath, TMpris::PlayerInterface, "Seeked", this, SLOT(Seeked(qlonglong)));
}

// Positions are stored in microseconds, unchanged, in the order the signals arrive.
void TSeeksHeard::Seeked(qlonglong Position) { Positions.append(Position); }
