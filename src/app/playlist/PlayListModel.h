// The playlist without its window: the entries, their .dpp file, the current
// row, the played marks and why a song could not play, as a list model whose
// rows are the entries.
#pragma once

#include "playback/SongMemory.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

class TProfileFile;

extern const char* const DefaultPlayListName;

// One playlist entry.
class TItem {
public:
    int64_t Duration = 0; // ms; 0 until measured
    QString FileName;
    bool Played = false;
    QString Failure; // why the song could not play when last tried; empty when it played or was not tried
    uint64_t Serial = 0; // identifies the entry to its duration task
    TSongMemory Memory;  // how the song played last, for the next time it plays

    QString DisplayName() const;
};

// A song as a playlist file lists it, with the memory the file keeps for it.
struct TListedSong {
    QString FileName;
    TSongMemory Memory;
};
using TListedSongs = std::vector<TListedSong>;

// The playlist's files: playlists (.dpp) and songs (.mid, .midi, .kar, .rmi), by upper-case extension.
QString UpperExtension(const QString& Path);
bool IsSongExtension(const QString& Extension);
bool IsPlayListFile(const QString& Path);
bool IsSongFile(const QString& Path);

// "1 utwór", "2 utwory", "5 utworów": Polish plurals by the last two digits.
QString SongCountText(int Count);

// Why a playlist was not saved; nothing was written.
struct TPlayListSaveFailure {
    enum TCause {
        ListNameUnwritable, // the list's name would not read back the same from a .dpp file
        SongNameUnwritable, // a song's name would not
        WriteFailed,        // the file could not be written
    };
    TCause Cause;
    QString What; // the name that cannot be written, or why the file could not be
};

class TPlayListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // What a row gives its view besides the song's name (Qt::DisplayRole).
    enum TRole {
        FileNameRole = Qt::UserRole, // the whole name and path
        DurationTextRole, // as the position bar shows a song's length
        CurrentRole, // the row of the song loaded last
        PlayedRole,
        FailureRole, // TItem::Failure
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The entry at Row, or nullptr.
    const TItem* Items(int Row) const;
    // The row of the entry with that serial number, or -1.
    int RowOfSerial(uint64_t Serial) const;

    QString Name() const { return FName; }
    void SetName(const QString& Value);

    // The row of the song loaded last, or -1.
    int32_t CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(int32_t Row);

    // A row's measured duration and its played mark; a row that does not exist is left alone.
    void SetDuration(int Row, int64_t Milliseconds);
    void MarkPlayed(int Row);
    void ClearPlayedMarks();
    // Why a row's song could not play; an empty Reason clears the mark, as the song
    // playing does. The mark outlasts ClearPlayedMarks, as the file has not changed by
    // then, and stays out of .dpp files, which name the songs alone.
    void SetFailure(int Row, const QString& Reason);
    // What a row's entry remembers of how its song played; kept in .dpp files.
    void SetMemory(int Row, const TSongMemory& Memory);

    // Appends the regular files among Songs by their absolute paths, each checked once, as one
    // insertion of rows, each entry with its song's memory; SerialOf gives each appended file its
    // serial number. Returns how many were appended.
    int Add(const TListedSongs& Songs, const std::function<uint64_t(const QString& Path)>& SerialOf);
    // The same for songs that have no memory yet.
    int Add(const QStringList& Paths, const std::function<uint64_t(const QString& Path)>& SerialOf);
    // Appends one file with that serial number; false when it is no regular file.
    bool Add(const QString& Path, uint64_t Serial);
    // Takes the name of a .dpp file and returns the songs it lists, whether they exist or not,
    // with what the file remembers of each.
    TListedSongs LoadFromFile(const QString& Path);
    // The same from a .dpp file already read.
    TListedSongs LoadFrom(const TProfileFile& PlayList);
    // Keeps the file's other sections but the entries' memories, which the list's own replace;
    // a list that would not read back the same is not written.
    std::optional<TPlayListSaveFailure> SaveToFile(const QString& Path) const;
    // The list as SaveToFile writes it, put into PlayList (other sections stay) for the caller
    // to save, but what would not read back the same is left out instead of refusing the
    // whole list: such songs are skipped and their rows returned, such a list name becomes the default.
    QList<int> WriteWritableTo(TProfileFile& PlayList) const;
    void Delete(int Row);
    void Clear();
    // The current entry goes to the top and stays current; the others are drawn at random.
    // The views' selections stay with their entries.
    void Shuffle();

signals:
    void NameChanged(const QString& Name);

private:
    // The rows in their shuffled order: the old row of each new one.
    std::vector<int> ShuffledOrder();
    // Puts the entries in that order; persistent indexes follow their entries.
    void Reorder(const std::vector<int>& OldRows);
    // A uniformly drawn integer from 0 to Count - 1; 0 when Count is 0.
    int RandomBelow(int Count);
    void RowChanged(int Row, int Role);

    std::vector<TItem> FItems;
    // Rows by serial number, rebuilt after a delete or a move: a duration arrives
    // for every entry, and a scan each time would be quadratic in a long list.
    mutable std::unordered_map<uint64_t, int> FRowsBySerial;
    mutable bool FRowsStale = false;
    QString FName = DefaultPlayListName;
    int32_t FCurrentIndex = -1;
    std::mt19937 FRandom{static_cast<std::mt19937::result_type>(std::random_device{}())};
};
