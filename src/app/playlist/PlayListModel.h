// The playlist without its window: the entries, their .dpp file, the current
// row and the played marks. Views follow it through its row events.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

extern const char* const DefaultPlayListName;

// One playlist entry.
class TItem {
public:
    uint32_t Duration = 0; // ms; 0 until measured
    QString FileName;
    bool Played = false;
    uint64_t Serial = 0; // identifies the entry to its duration task

    QString DisplayName() const;
    QString DurationText() const;
};

// The playlist's files: playlists (.dpp) and songs (.mid, .kar, .rmi), by upper-case extension.
QString UpperExtension(const QString& Path);
bool IsSongExtension(const QString& Extension);
bool IsPlayListFile(const QString& Path);
bool IsSongFile(const QString& Path);

// "1 utwór", "2 utwory", "5 utworów": Polish plurals by the last two digits.
QString SongCountText(int Count);

class TPlayListModel {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // The entry at Row, or nullptr.
    TItem* Items(int Row);
    const TItem* Items(int Row) const;
    // The row of the entry with that serial number, or -1.
    int RowOfSerial(uint64_t Serial) const;

    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    // The row of the song loaded last, or -1.
    int32_t CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(int32_t Row) { FCurrentIndex = Row; }

    // Appends the regular files among Paths by their absolute paths, each checked once, in one row event;
    // SerialOf gives each appended file its serial number. Returns how many were appended.
    int Add(const QStringList& Paths, const std::function<uint64_t(const QString& Path)>& SerialOf);
    // Appends one file with that serial number; false when it is no regular file.
    bool Add(const QString& Path, uint64_t Serial);
    // Takes the name of a .dpp file and returns the songs it lists, whether they exist or not.
    QStringList LoadFromFile(const QString& Path);
    // Keeps the file's other sections; raises Exception when it cannot be written.
    void SaveToFile(const QString& Path) const;
    // The same, but what would not read back the same is left out instead of refusing the
    // whole list: such songs are skipped and returned, such a list name becomes the default.
    QStringList SaveWritableToFile(const QString& Path) const;
    void Delete(int Row);
    void Clear();
    // The current entry goes to the top and stays current; the others are drawn at random.
    void Shuffle();
    void ClearPlayedMarks();

    // Views follow the rows.
    std::function<void(int First, int Count)> OnInserted;
    std::function<void(int Row)> OnRemoved;
    std::function<void(int From, int To)> OnMoved;

private:
    void Move(int From, int To);
    // A uniformly drawn integer from 0 to Count - 1; 0 when Count is 0.
    int RandomBelow(int Count);

    std::vector<TItem> FItems;
    // Rows by serial number, rebuilt after a delete or a move: a duration arrives
    // for every entry, and a scan each time would be quadratic in a long list.
    mutable std::unordered_map<uint64_t, int> FRowsBySerial;
    mutable bool FRowsStale = false;
    QString FName = DefaultPlayListName;
    int32_t FCurrentIndex = -1;
    std::mt19937 FRandom{static_cast<std::mt19937::result_type>(std::random_device{}())};
};
