// Filling the playlist from files: songs and .dpp playlists join it, a list is
// opened afresh, kept from the last run or cleared, and every song's duration,
// measured in the background, reaches its entry wherever the entry has moved.
#pragma once

#include "playlist/PlayListModel.h"

#include <QObject>
#include <QStringList>

#include <cstdint>

class TDurationService;
class TTransport;

class TPlayListLoader : public QObject {
    Q_OBJECT
public:
    // Takes over the durations' results.
    TPlayListLoader(TPlayListModel& PlayList, TTransport& Transport, TDurationService& Durations, QObject* Parent = nullptr);

    // The playlists among Paths first (the list takes the last one's name), then the songs;
    // missing files and others drop out. With Autostart (or AutoPlay) an idle player starts
    // the first new row after the one selected before; a list with no row selected gets its
    // first one selected.
    void AddFiles(const QStringList& Paths, bool AutoPlay);
    // Only the songs and playlists among dropped files join, and nothing starts by itself.
    void DropFiles(const QStringList& Names);
    // The files replace the list.
    void OpenFiles(const QStringList& Paths);
    // A playlist the program kept for itself: opened without a box and without
    // playing, the entry it keeps selected (else the first row) when no row is;
    // a missing or broken file leaves the list as it is.
    void OpenKeptPlayList(const QString& Path);
    // Empties the list (a current song stops first); its songs not yet measured are not measured on.
    void ClearList();
    // Waits until every duration has been measured and has reached its entry (tests and benchmarks).
    void WaitForDurations();

signals:
    // AddFiles has run: the files are in the list in the order given.
    void FilesAdded();

private:
    // The regular files among Songs join the playlist, and their durations are measured; returns how many joined.
    int AddSongs(const TListedSongs& Songs);
    // The same, returning the row the song at Place joined as; -1 when it did not join.
    int AddSongsFindingRow(const TListedSongs& Songs, int Place);
    void LoadPlayList(const QString& Path);
    // A result for an entry deleted meanwhile finds no row and is dropped.
    void SongMeasured(uint64_t Serial, int64_t Milliseconds);

    TPlayListModel& FPlayList;
    TTransport& FTransport;
    TDurationService& FDurations;
};
