// The player without a window: the controller and the transport over a playlist
// of the songs named, which plays through once in order (a set list with the
// settings' gap), each song as its playlist entry remembers it, through the
// split to the ports, while MIDI In passes through. It starts once the built-in
// synthesizer's sound font has loaded, tells on standard error the ports that do
// not work and the songs that cannot play, shows the position once a second on
// a terminal, and ends the event loop after the last song, or when stopped, with
// nothing left sounding.
#pragma once

#include "playback/Transport.h"
#include "playback/uMIDIPlayer.h"
#include "playlist/PlayListModel.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QStringList>
#include <QTimer>

class TConsole;
class TEngine;
class TSettingsSession;

class THeadlessPlayer : public QObject {
    Q_OBJECT
public:
    THeadlessPlayer(TEngine& Engine, TConsole& Console);

    // Songs and .dpp playlists join the list in the order given; returns the songs in it.
    int Add(const QStringList& Files);
    // Applies the session's settings in effect and, once the sound font has
    // loaded, starts the list; without songs it only passes MIDI In through.
    void Start(TSettingsSession& Session);
    // Playback stops, every port is silenced, and the event loop ends with Status.
    void Finish(int Status);

    // 0 when every song played, 1 when one could not.
    static constexpr int SongFailedExitStatus = 1;

private:
    void Begin();
    void TellPorts(const TPortStates& States);
    void TellFailures(int FirstRow, int LastRow);
    void ShowPosition();
    // After the last song: the transport and the controller have come to rest.
    void FinishAtRest();

    TConsole& FConsole;
    TPlayer FPlayer;
    TPlayListModel FPlayList;
    QItemSelectionModel FSelection{&FPlayList};
    TTransport FTransport;
    QTimer FStatusTimer;
    QStringList FToldFaults; // the port faults told, so that each is told once while it lasts
    bool FPlaying = false;   // the list has started
    bool FFinished = false;
    int FExitStatus = 0;
    uint64_t FSerial = 0;
};
