/*
 * Ties the playlist model, the transport and the duration service together. Files are sorted into
 * playlists and songs, and each song joins the model with a duration request; the results come
 * back through OnMeasured, matched by serial. AddFiles records the selection and the row count
 * beforehand, so the transport can decide what to play. The kept playlist is read once for both
 * its songs and the entry to select, and that entry's row is found by adding the songs in three
 * slices.
 */
#include "playlist/PlayListLoader.h"

#include "playback/Transport.h"
#include "playlist/DurationService.h"
#include "playlist/LastPlayList.h"
#include "playlist/PlayListModel.h"
#include "platform/ProfileFile.h"
#include "support/SystemPaths.h"

TPlayListLoader::TPlayListLoader(TPlayListModel& PlayList, TTransport& Transport, TDurationService& Durations, QObject* Parent)
    : QObject(Parent), FPlayList(PlayList), FTransport(Transport), FDurations(Durations)
{
    // Taking over OnMeasured replaces any handler that was set on the service before.
    FDurations.OnMeasured = [this](uint64_t Serial, int64_t Milliseconds) { SongMeasured(Serial, Milliseconds); };
}

void TPlayListLoader::AddFiles(const QStringList& Paths, bool AutoPlay)
{
    // Both are taken before anything is added, so AfterAdding can compare them with the list as it
    // was.
    const int SelectedBefore = FTransport.SelectedRow();
    const int CountBefore = FPlayList.Count();
    TListedSongs Songs;
    for (const QString& Path : Paths) {
        // Playlists load at once while songs are only collected, so a playlist's songs come before
        // the loose songs, whatever the order in Paths.
        if (IsPlayListFile(Path))
            LoadPlayList(Path);
        else if (IsSongFile(Path))
            Songs.push_back({Path, {}});
    }
    AddSongs(Songs);
    FTransport.AfterAdding(SelectedBefore, CountBefore, AutoPlay);
    // If there is still no selection after AfterAdding, for example on an empty list that has just
    // got songs, row 0 is selected.
    if (FPlayList.Count() > 0 && !FTransport.AnyRowSelected())
        FTransport.SelectRow(0);
    emit FilesAdded();
}

void TPlayListLoader::DropFiles(const QStringList& Names)
{
    QStringList Kept;
    for (const QString& Name : Names)
        if (IsPlayListFile(Name) || IsSongFile(Name))
            Kept << Name;
    // A drop made only of other kinds of files calls nothing, so FilesAdded is not emitted.
    if (!Kept.isEmpty())
        AddFiles(Kept, false);
}

void TPlayListLoader::OpenFiles(const QStringList& Paths)
{
    // Clearing goes through ClearList, so queued measurements of the old songs are dropped too.
    ClearList();
    AddFiles(Paths, false);
}

void TPlayListLoader::OpenKeptPlayList(const QString& Path)
{
    int KeptRow = -1;
    // A missing path adds nothing, but a list that already has rows and no selection still gets
    // row 0 selected below.
    if (IsRegularFile(Path)) {
        const TProfileFile PlayList(SystemPath(Path).toStdString()); // read once: the songs and the entry to select
        KeptRow = AddSongsFindingRow(FPlayList.LoadFrom(PlayList), KeptEntry(PlayList));
    }
    if (FPlayList.Count() > 0 && FTransport.SelectedRow() < 0)
        FTransport.SelectRow(KeptRow >= 0 ? KeptRow : 0);
}

void TPlayListLoader::ClearList()
{
    FTransport.ClearList();
    FDurations.DropQueued(); // a long list just cleared is not measured on
}

void TPlayListLoader::WaitForDurations() { FDurations.WaitForDone(); }

int TPlayListLoader::AddSongs(const TListedSongs& Songs)
{
    return FPlayList.Add(Songs, [this](const QString& Path) { return FDurations.Measure(Path); });
}

int TPlayListLoader::AddSongsFindingRow(const TListedSongs& Songs, int Place)
{
    // A place out of range, -1 included, adds the songs in one go and finds no row.
    if (Place < 0 || Place >= static_cast<int>(Songs.size())) {
        AddSongs(Songs);
        return -1;
    }
    const auto Kept = Songs.begin() + Place;
    AddSongs(TListedSongs(Songs.begin(), Kept));
    // Row is the count after the songs before Place have joined: with 10 rows already and 3
    // earlier songs joined, the kept song becomes row 13.
    const int Row = FPlayList.Count();
    // AddSongs returns how many joined, so 0 means the kept song did not join and no row is
    // returned.
    const bool Joined = AddSongs(TListedSongs{*Kept}) == 1;
    AddSongs(TListedSongs(Kept + 1, Songs.end()));
    return Joined ? Row : -1;
}

void TPlayListLoader::LoadPlayList(const QString& Path) { AddSongs(FPlayList.LoadFromFile(Path)); }

void TPlayListLoader::SongMeasured(uint64_t Serial, int64_t Milliseconds)
{
    // The row is looked up when the result arrives, not when it was requested, because entries may
    // have moved in between.
    FPlayList.SetDuration(FPlayList.RowOfSerial(Serial), Milliseconds);
}
