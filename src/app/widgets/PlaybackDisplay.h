// What the main window shows of the song the controller plays: the play
// button's face, the bar and the time, the lyrics (in the panel and in the
// karaoke view) and the channel lights. One display timer polls the lights
// and, while a song plays, moves the bar, the time and the lyrics to the
// sequencer's position; it sleeps while no song plays and no light glows, until
// a Note On through the split (MIDI In) or a song's start wakes it, so that an
// idle window costs nothing; a click on the bar seeks. The lyrics are read in the
// encoding the controller holds for the song, again when it changes.
// The bar marks the loop's A and B and the song's markers, and its context menu
// sets the marks and goes to a marker; the loop's switch ("Pętla") follows the
// controller and switches its loop.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

class QAbstractButton;
class QMenu;
class QTimer;
class TChannelLights;
class TKaraokeView;
class TLyricsPanel;
class TPlayer;
class TTransportPanel;

class TPlaybackDisplay : public QObject {
public:
    // LyricsBox is the user's choice to see a song's words, LoopBox the loop's switch.
    TPlaybackDisplay(TPlayer& Player, TTransportPanel& Transport, TLyricsPanel& Lyrics, TKaraokeView& Karaoke,
        TChannelLights& Lights, const QAbstractButton& LyricsBox, QAbstractButton& LoopBox, QObject* Parent);

    // The controller's events.
    void PlayerStarted();
    void PlayerPaused();
    void PlayerStopped();
    // The bar, the time and the lyrics at Position.
    void ShowPosition(int32_t Position);
    // A song of SongLength ticks was loaded: its length and its words.
    void SongLoaded(int32_t SongLength);
    // The bar's click or drag, X pixels from its left: the song goes there.
    void SeekToX(int X);
    // The controller goes: nothing is asked of it any more.
    void Close();

private:
    // Every display period: the channel lights, and the position while playing.
    void RefreshDisplay();
    // The timer stops while nothing plays and nothing glows, the split's wake armed.
    void SleepIfNothingToShow();
    void Wake();
    // While the timer sleeps, what the main thread did (a mute) shows on the lights.
    void PollWhileAsleep();
    // Songs without words leave no empty panel behind, only its place.
    void UpdateLyricsVisibility();
    // The song's words read afresh, in the encoding the controller holds for it.
    void ReadLyrics();
    // The controller's marks and the song's markers on the bar, its loop's switch on the box.
    void ShowMarks();
    void SwitchLoop(bool On);
    // The bar's context menu at Tick, while a song is loaded.
    void ShowMenu(const QPoint& Global, int32_t Tick);

    TPlayer* FPlayer;
    TTransportPanel& FTransport;
    TLyricsPanel& FLyrics;
    TKaraokeView& FKaraoke;
    TChannelLights& FLights;
    const QAbstractButton& FLyricsBox;
    QAbstractButton& FLoopBox;
    QTimer* FTimer;
    QPointer<QMenu> FMenu; // the bar's context menu while it shows
};
