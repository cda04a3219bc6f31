/*
 * Publishes the player on the session D-Bus under the MPRIS interfaces. Two adaptors answer
 * property reads and method calls by asking TMpris, which holds the status, the current song and
 * its track number, and passes every action to the hooks it was given. An empty hook turns its
 * action into nothing, and CanQuit, CanRaise, CanSeek and the file scheme report which hooks are
 * set. Setters compare with the stored state and send PropertiesChanged only on a real change, and
 * only after Register has claimed a name. Positions are kept in milliseconds and given to D-Bus in
 * microseconds.
 */
#include "desktop/Mpris.h"

#include "playlist/PlayListModel.h"
#include "support/SystemPaths.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>

namespace {

// The track id sent while no song is set, that is while FTrackNumber is 0.
const char* const NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// An unset hook makes the call do nothing, so a D-Bus method for an action with no hook still
// returns without effect.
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

    // The capabilities follow the hooks: an empty Quit or Raise hook reports false.
    bool CanQuit() const { return bool(FPlayer->Hooks().Quit); }
    bool CanRaise() const { return bool(FPlayer->Hooks().Raise); }
    bool HasTrackList() const { return false; }
    QString Identity() const { return "Bivoxa"; }
    QString DesktopEntry() const { return "bivoxa"; }
    // Only file URIs are announced, and only when an Open hook is there to take them.
    QStringList SupportedUriSchemes() const { return FPlayer->Hooks().Open ? QStringList{"file"} : QStringList{}; }
    QStringList SupportedMimeTypes() const { return {"audio/midi", "audio/x-midi", "audio/x-karaoke"}; }

public slots:
    void Raise() { Call(FPlayer->Hooks().Raise); }
    void Quit() { Call(FPlayer->Hooks().Quit); }

private:
    TMpris* FPlayer;
};

// org.mpris.MediaPlayer2.Player: the transport, the song and its position, and
// the master volume.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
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
    explicit TMprisPlayerAdaptor(TMpris* Player) : QDBusAbstractAdaptor(Player), FPlayer(Player)
    {
        // Seeked, declared here, is relayed from the TMpris signal of the same signature, so
        // AnnounceSeek's emit reaches the bus.
        setAutoRelaySignals(true);
    }

    QString PlaybackStatus() const { return FPlayer->PlaybackStatus(); }
    // Rate, MinimumRate and MaximumRate all read 1.0, a range that tells clients the rate cannot
    // change.
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return FPlayer->Metadata(); }
    double Volume() const { return FPlayer->Volume(); }
    void SetVolume(double Value) { FPlayer->SetVolume(Value); }
    // TMpris keeps milliseconds and D-Bus wants microseconds: 1500 ms is reported as 1500000.
    qlonglong Position() const { return FPlayer->PositionMs() * 1000; }
    bool CanSeek() const { return FPlayer->CanSeek(); }
    // Every transport capability reads true; an action without a hook then does nothing.
    bool CanControl() const { return true; }

public slots:
    void Play() { Call(FPlayer->Hooks().Play); }
    void Pause() { Call(FPlayer->Hooks().Pause); }
    void PlayPause() { Call(FPlayer->Hooks().PlayPause); }
    void Stop() { Call(FPlayer->Hooks().Stop); }
    void Next() { Call(FPlayer->Hooks().Next); }
    void Previous() { Call(FPlayer->Hooks().Previous); }
    // Offset is relative and in microseconds; TMpris::Seek converts it and applies the bounds.
    void Seek(qlonglong Offset) { FPlayer->Seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
    {
        FPlayer->SetPosition(TrackId.path(), Position);
    }
    // Message, the call itself, is answered with an error when the URI is refused.
    void OpenUri(const QString& Uri, const QDBusMessage& Message)
    {
        const QString Refusal = FPlayer->OpenUri(Uri);
        if (Refusal.isEmpty())
            return;
        // setDelayedReply keeps Qt from sending its own empty reply, so the error sent next is the
        // only answer to the call.
        Message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(Message.createErrorReply(QDBusError::InvalidArgs, Refusal));
    }

signals:
    void Seeked(qlonglong Position);

private:
    TMpris* FPlayer;
};

} // namespace

// Both adaptors take this object as parent and are deleted with it; they exist before Register
// exports the object, so their interfaces go out with it.
TMpris::TMpris(TMprisHooks Hooks, QObject* Parent) : QObject(Parent), FHooks(std::move(Hooks))
{
    new TMprisRootAdaptor(this);
    new TMprisPlayerAdaptor(this);
}

TMpris::~TMpris()
{
    // Nothing was registered when Register failed or was never called.
    if (FRegisteredName.isEmpty())
        return;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    Bus.unregisterService(FRegisteredName);
    Bus.unregisterObject(ObjectPath);
}

bool TMpris::Register()
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    // The object is exported first; with no bus connection, or the export refused, nothing stays
    // registered and false is returned.
    if (!Bus.isConnected() || !Bus.registerObject(ObjectPath, this))
        return false;
    // The fallback name carries the process id, for when another process owns the plain name: pid
    // 4321 gives ServiceName + ".instance4321".
    const QString Instance = QString(ServiceName) + ".instance" + QString::number(QCoreApplication::applicationPid());
    for (const QString& Name : {QString(ServiceName), Instance}) {
        if (Bus.registerService(Name)) {
            // The name kept here is the one the destructor releases and the one AnnounceChanged
            // checks for.
            FRegisteredName = Name;
            return true;
        }
    }
    // Neither name could be had, so the object is withdrawn too and a failure leaves nothing
    // exported.
    Bus.unregisterObject(ObjectPath);
    return false;
}

void TMpris::SetStatus(TMprisStatus Status)
{
    if (Status == FStatus)
        return;
    FStatus = Status;
    AnnounceChanged({{"PlaybackStatus", PlaybackStatus()}});
}

void TMpris::SetSong(const TMprisSong& Song)
{
    // With FTrackNumber at 0 a song is always taken, even one equal to the empty FSong; an equal
    // song while one is current keeps its track id.
    if (FTrackNumber != 0 && Song == FSong)
        return;
    // CanSeek is read before the change so SongChanged can tell whether it flipped.
    const bool CouldSeek = CanSeek();
    // Each new song takes the next number from a counter ClearSong does not reset, so a replayed
    // song gets a new track id: the third song seen becomes /org/bivoxa/track/3.
    FTrackNumber = ++FSongsSeen;
    FSong = Song;
    SongChanged(CouldSeek);
}

void TMpris::SetLength(int64_t LengthMs)
{
    // A length is taken only for a current song and only when it differs.
    if (FTrackNumber == 0 || LengthMs == FSong.LengthMs)
        return;
    FSong.LengthMs = LengthMs;
    // The track number stays, so a later length updates the same track's metadata.
    SongChanged(CanSeek());
}

void TMpris::ClearSong()
{
    if (FTrackNumber == 0)
        return;
    const bool CouldSeek = CanSeek();
    FTrackNumber = 0;
    FSong = {};
    SongChanged(CouldSeek);
}

void TMpris::SongChanged(bool CouldSeek)
{
    QVariantMap Changed{{"Metadata", Metadata()}};
    // CanSeek is announced only when it flipped, such as from false to true when the first song
    // arrives with a SeekTo hook set.
    if (CanSeek() != CouldSeek)
        Changed.insert("CanSeek", CanSeek());
    AnnounceChanged(Changed);
}

void TMpris::AnnounceSeek() { emit Seeked(PositionMs() * 1000); }

void TMpris::AnnounceVolume() { AnnounceChanged({{"Volume", Volume()}}); }

// Without the hooks the volume reads 1.0 and setting it does nothing.
double TMpris::Volume() const { return FHooks.Volume ? FHooks.Volume() : 1.0; }

void TMpris::SetVolume(double Volume)
{
    // Clients may send any double; it is clamped, so 1.4 is passed on as 1.0 and -0.2 as 0.0.
    if (FHooks.SetVolume)
        FHooks.SetVolume(std::clamp(Volume, 0.0, 1.0));
}

QString TMpris::PlaybackStatus() const
{
    switch (FStatus) {
    case TMprisStatus::Playing:
        return "Playing";
    case TMprisStatus::Paused:
        return "Paused";
    case TMprisStatus::Stopped:
        // Stopped breaks to the return below, which also answers any value outside the enum.
        break;
    }
    return "Stopped";
}

QString TMpris::TrackId() const
{
    // Track ids are object paths built from the track number, such as /org/bivoxa/track/3.
    return FTrackNumber == 0 ? QString(NoTrack) : QString("/org/bivoxa/track/%1").arg(FTrackNumber);
}

QVariantMap TMpris::Metadata() const
{
    QVariantMap Metadata{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(TrackId()))}};
    // With no song only the track id is sent, and it is the no-track path.
    if (FTrackNumber == 0)
        return Metadata;
    Metadata.insert("xesam:title", FSong.Title);
    // The length goes out in microseconds as a qlonglong, a 64-bit integer on the bus.
    Metadata.insert("mpris:length", qlonglong(FSong.LengthMs * 1000));
    // Url and artists are left out when empty rather than sent as empty values.
    if (!FSong.Url.isEmpty())
        Metadata.insert("xesam:url", FSong.Url);
    if (!FSong.Artists.isEmpty())
        Metadata.insert("xesam:artist", FSong.Artists);
    return Metadata;
}

int64_t TMpris::PositionMs() const { return FHooks.PositionMs ? FHooks.PositionMs() : 0; }

bool TMpris::CanSeek() const { return FTrackNumber != 0 && FHooks.SeekTo; }

void TMpris::Seek(int64_t OffsetUs)
{
    if (!CanSeek())
        return;
    // The microsecond offset is truncated toward zero in milliseconds: -2500 µs moves back 2 ms.
    const int64_t TargetMs = PositionMs() + OffsetUs / 1000;
    // Beyond the song's end goes to the next song; before its start the seek clamps to 0, so at
    // 3000 ms an offset of -5 s seeks to 0.
    if (TargetMs > FSong.LengthMs)
        Call(FHooks.Next);
    else
        FHooks.SeekTo(std::max<int64_t>(0, TargetMs));
}

void TMpris::SetPosition(const QString& TrackId, int64_t PositionUs)
{
    // Ignored unless it names the current track and lies within 0..length; a track id from before
    // a song change does nothing.
    if (CanSeek() && TrackId == this->TrackId() && PositionUs >= 0 && PositionUs <= FSong.LengthMs * 1000)
        FHooks.SeekTo(PositionUs / 1000);
}

QString TMpris::OpenUri(const QString& Uri)
{
    // The checks run in order and the first failing one's text becomes the D-Bus error; only URLs
    // that give a local path pass the first.
    const QString Path = PathOfFileUrl(Uri);
    if (!FHooks.Open || Path.isEmpty())
        return "Otwierane są tylko pliki tego komputera, podane jako adresy file:.";
    if (!IsRegularFile(Path))
        return "Nie ma takiego pliku: " + Path;
    if (!IsSongFile(Path) && !IsPlayListFile(Path))
        return "To nie jest utwór ani playlista: " + Path;
    FHooks.Open(Path);
    return {};
}

void TMpris::AnnounceChanged(const QVariantMap& Properties)
{
    // Before Register has succeeded, changes are only stored, not announced.
    if (FRegisteredName.isEmpty())
        return;
    QDBusMessage Signal = QDBusMessage::createSignal(ObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The interface name, the changed properties and an empty list of invalidated ones, in the
    // order PropertiesChanged carries them.
    Signal << QString(PlayerInterface) << Properties << QStringList();
    QDBusConnection::sessionBus().send(Signal);
}

#include "Mpris.moc"
