#include "desktop/Mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const char* const NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

void Call(const std::function<void()>& Hook)
{
    if (Hook)
        Hook();
}

// org.mpris.MediaPlayer2: who the player is and what it lets the desktop do with its window.
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit TMprisRootAdaptor(TMpris* Player) : QDBusAbstractAdaptor(Player), FPlayer(Player) {}

    bool CanQuit() const { return bool(FPlayer->Hooks().Quit); }
    bool CanRaise() const { return bool(FPlayer->Hooks().Raise); }
    bool HasTrackList() const { return false; }
    QString Identity() const { return "Bivoxa"; }
    QString DesktopEntry() const { return "bivoxa"; }
    // Songs are opened from files, not handed over by URI.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {"audio/midi", "audio/x-midi", "audio/x-karaoke"}; }

public slots:
    void Raise() { Call(FPlayer->Hooks().Raise); }
    void Quit() { Call(FPlayer->Hooks().Quit); }

private:
    TMpris* FPlayer;
};

// org.mpris.MediaPlayer2.Player: the transport and the song. Seeking is not
// offered (CanSeek is false), so its methods are left out.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit TMprisPlayerAdaptor(TMpris* Player) : QDBusAbstractAdaptor(Player), FPlayer(Player) {}

    QString PlaybackStatus() const { return FPlayer->PlaybackStatus(); }
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return FPlayer->Metadata(); }
    double Volume() const { return 1.0; }
    qlonglong Position() const
    {
        const auto& PositionMs = FPlayer->Hooks().PositionMs;
        return PositionMs ? PositionMs() * 1000 : 0;
    }
    bool CanSeek() const { return false; }
    bool CanControl() const { return true; }

public slots:
    void Play() { Call(FPlayer->Hooks().Play); }
    void Pause() { Call(FPlayer->Hooks().Pause); }
    void PlayPause() { Call(FPlayer->Hooks().PlayPause); }
    void Stop() { Call(FPlayer->Hooks().Stop); }
    void Next() { Call(FPlayer->Hooks().Next); }
    void Previous() { Call(FPlayer->Hooks().Previous); }

private:
    TMpris* FPlayer;
};

} // namespace

TMpris::TMpris(TMprisHooks Hooks, QObject* Parent) : QObject(Parent), FHooks(std::move(Hooks))
{
    new TMprisRootAdaptor(this);
    new TMprisPlayerAdaptor(this);
}

TMpris::~TMpris()
{
    if (FRegisteredName.isEmpty())
        return;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    Bus.unregisterService(FRegisteredName);
    Bus.unregisterObject(ObjectPath);
}

bool TMpris::Register()
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected() || !Bus.registerObject(ObjectPath, this))
        return false;
    const QString Instance = QString(ServiceName) + ".instance" + QString::number(QCoreApplication::applicationPid());
    for (const QString& Name : {QString(ServiceName), Instance}) {
        if (Bus.registerService(Name)) {
            FRegisteredName = Name;
            return true;
        }
    }
    Bus.unregisterObject(ObjectPath);
    return false;
}

void TMpris::SetStatus(TMprisStatus Status)
{
    if (Status == FStatus)
        return;
    FStatus = Status;
    AnnounceChanged("PlaybackStatus", PlaybackStatus());
}

void TMpris::SetSong(const QString& Title, int64_t LengthMs)
{
    if (FTrackNumber != 0 && Title == FTitle && LengthMs == FLengthMs)
        return;
    FTrackNumber = ++FSongsSeen;
    FTitle = Title;
    FLengthMs = LengthMs;
    SongChanged();
}

void TMpris::SetLength(int64_t LengthMs)
{
    if (FTrackNumber == 0 || LengthMs == FLengthMs)
        return;
    FLengthMs = LengthMs;
    SongChanged();
}

void TMpris::ClearSong()
{
    if (FTrackNumber == 0)
        return;
    FTrackNumber = 0;
    FTitle.clear();
    FLengthMs = 0;
    SongChanged();
}

void TMpris::SongChanged() { AnnounceChanged("Metadata", Metadata()); }

QString TMpris::PlaybackStatus() const
{
    switch (FStatus) {
    case TMprisStatus::Playing:
        return "Playing";
    case TMprisStatus::Paused:
        return "Paused";
    case TMprisStatus::Stopped:
        break;
    }
    return "Stopped";
}

QVariantMap TMpris::Metadata() const
{
    if (FTrackNumber == 0)
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(NoTrack))}};
    const QString TrackId = QString("/org/bivoxa/track/%1").arg(FTrackNumber);
    return {
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(TrackId))},
        {"xesam:title", FTitle},
        {"mpris:length", qlonglong(FLengthMs * 1000)},
    };
}

void TMpris::AnnounceChanged(const char* Property, const QVariant& Value)
{
    if (FRegisteredName.isEmpty())
        return;
    QDBusMessage Signal = QDBusMessage::createSignal(ObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    Signal << QString(PlayerInterface) << QVariantMap{{Property, Value}} << QStringList();
    QDBusConnection::sessionBus().send(Signal);
}

#include "Mpris.moc"
