// The player on the session bus as an MPRIS media player, so that the desktop's
// media keys, lock screen and sound menu drive the transport and show the song.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

enum class TMprisStatus { Stopped, Paused, Playing };

// What the desktop is told of the song in the player.
struct TMprisSong {
    QString Title;
    QStringList Artists; // none when the song does not say
    QString Url;         // the file's file:// URL
    int64_t LengthMs = 0;

    bool operator==(const TMprisSong&) const = default;
};

// What the desktop may ask of the player. An empty Raise, Quit, SeekTo or Open is not offered.
struct TMprisHooks {
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous, Raise, Quit;
    std::function<int64_t()> PositionMs; // the song time; 0 when empty
    std::function<void(int64_t PositionMs)> SeekTo; // within the song
    std::function<void(const QString& Path)> Open; // a song or playlist file that exists
    std::function<double()> Volume;               // the master volume, 0 to 1; 1 when empty
    std::function<void(double Volume)> SetVolume; // 0 to 1; the volume cannot be set when empty
};

class TMpris : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.bivoxa";
    static constexpr const char* RootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";

    explicit TMpris(TMprisHooks Hooks, QObject* Parent = nullptr);
    ~TMpris() override;

    // Takes the service name on the session bus, or, when another program holds
    // it, the name of this instance beside it as MPRIS allows. False without a bus.
    bool Register();
    QString RegisteredName() const { return FRegisteredName; }

    // Called by the window as playback changes; the bus hears of real changes only.
    void SetStatus(TMprisStatus Status);
    // The song in the player: each new one gets a track id of its own.
    void SetSong(const TMprisSong& Song);
    // The song's length as heard changed with the tempo: the same track, another length.
    void SetLength(int64_t LengthMs);
    void ClearSong();
    // The song as the desktop was told of it; empty when there is none.
    const TMprisSong& Song() const { return FSong; }
    // The position jumped (a seek, whoever asked for it): the desktop hears where to.
    void AnnounceSeek();
    // The master volume changed: the desktop hears the new one.
    void AnnounceVolume();

    const TMprisHooks& Hooks() const { return FHooks; }
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    int64_t PositionMs() const;
    bool CanSeek() const;
    double Volume() const;
    // The desktop's volume, kept within 0 and 1.
    void SetVolume(double Volume);

    // The desktop's requests, as MPRIS words them (times in microseconds): a
    // relative seek that passes the end goes on to the next song and one before
    // the start goes to the start; an absolute one outside the song, or for
    // another track than the current one, is ignored.
    void Seek(int64_t OffsetUs);
    void SetPosition(const QString& TrackId, int64_t PositionUs);
    // Why a file: URI cannot be opened, empty when it was handed on to be opened.
    QString OpenUri(const QString& Uri);

signals:
    // After a seek, with the position it reached in microseconds.
    void Seeked(qlonglong PositionUs);

private:
    void AnnounceChanged(const QVariantMap& Properties);
    void SongChanged(bool CouldSeek);
    QString TrackId() const;

    TMprisHooks FHooks;
    TMprisStatus FStatus = TMprisStatus::Stopped;
    TMprisSong FSong;
    uint64_t FTrackNumber = 0; // 0: no song
    uint64_t FSongsSeen = 0;
    QString FRegisteredName;
};
