// The player on the session bus as an MPRIS media player, so that the desktop's
// media keys, lock screen and sound menu drive the transport and show the song.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

enum class TMprisStatus { Stopped, Paused, Playing };

// What the desktop may ask of the player. An empty Raise or Quit is not offered.
struct TMprisHooks {
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous, Raise, Quit;
    std::function<int64_t()> PositionMs; // the song time; 0 when empty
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
    void SetSong(const QString& Title, int64_t LengthMs);
    // The song's length as heard changed with the tempo: the same track, another length.
    void SetLength(int64_t LengthMs);
    void ClearSong();

    const TMprisHooks& Hooks() const { return FHooks; }
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;

private:
    void AnnounceChanged(const char* Property, const QVariant& Value);
    void SongChanged();

    TMprisHooks FHooks;
    TMprisStatus FStatus = TMprisStatus::Stopped;
    QString FTitle;
    int64_t FLengthMs = 0;
    uint64_t FTrackNumber = 0; // 0: no song
    uint64_t FSongsSeen = 0;
    QString FRegisteredName;
};
