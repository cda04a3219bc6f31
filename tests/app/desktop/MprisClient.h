// The desktop's side of the player's MPRIS interfaces: a connection of its own
// to the session bus, calls, properties and the changes announced.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

QDBusConnection Desktop();

// A call to the player; it waits with the event loop running, as the player answers on this thread.
QDBusMessage CallPlayer(const QString& Interface, const QString& Method, const QVariantList& Arguments = {});
QVariant Property(const QString& Interface, const QString& Name);
// A dictionary as it comes over the bus, inside a variant.
QVariantMap Dictionary(const QVariant& Value);
QVariantMap MetadataOverTheBus();
QString PlaybackStatusOverTheBus();
QString TrackId(const QVariantMap& Metadata);

extern const char* const NoTrack;

// The player's PropertiesChanged signals, as the desktop hears them.
class TPropertiesHeard : public QObject {
    Q_OBJECT
public:
    TPropertiesHeard();
    ~TPropertiesHeard() override;

    QList<QVariantMap> Changes;

public slots:
    void Changed(const QString& Interface, const QVariantMap& Properties, const QStringList& Invalidated);
};

// The player's Seeked signals, as the desktop hears them.
class TSeeksHeard : public QObject {
    Q_OBJECT
public:
    TSeeksHeard();
    ~TSeeksHeard() override;

    QList<qlonglong> Positions;

public slots:
    void Seeked(qlonglong Position);
};
