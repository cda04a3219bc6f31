/*
 * Keeps the playlist entries in a vector that backs a Qt list model, and moves them to and from
 * .dpp profile files. A change to one row goes through RowChanged, so views hear of it as
 * dataChanged for a single role. Add, Delete, Clear and Reorder wrap their edits in the model's
 * insert, remove or layout signals. A serial-to-row map lets duration results find their row:
 * inserts extend it while it is current, and deletes and reorders only mark it stale, so
 * RowOfSerial rebuilds it on the next lookup. Saving first splits the songs into those a .dpp can
 * hold and those it cannot, then WritePlayList puts the names and each song's memory into the
 * file.
 */
#include "playlist/PlayListModel.h"

#include "playback/SongClock.h"
#include "playlist/SongMemorySection.h"
#include "support/SystemPaths.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>

#include <exception>
#include <numeric>
#include <utility>

// The name a new model starts with, the one LoadFrom uses when a file has no name, and the one
// WriteWritableTo puts in place of a name that would not read back.
const char* const DefaultPlayListName = "Bieżąca lista odtwarzania";

namespace {

// The songs as a .dpp holds them, and the rows of those it cannot hold so that they read back the same.
struct TSongsAsWritten {
    std::vector<std::string> Songs;
    std::vector<const TSongMemory*> Memories; // of each song written
    QList<int> UnwritableRows;
};

// Memories points into Items, so the result is good only while that vector is neither changed nor
// destroyed; SaveToFile and WriteWritableTo use it at once.
TSongsAsWritten SongsAsWritten(const std::vector<TItem>& Items)
{
    TSongsAsWritten Result;
    Result.Songs.reserve(Items.size());
    Result.Memories.reserve(Items.size());
    for (size_t Row = 0; Row < Items.size(); ++Row) {
        std::string Song = SystemPath(Items[Row].FileName).toStdString();
        // A song that fails here is left out of Songs and Memories alike, so the two stay of equal
        // length and the n-th memory belongs to the n-th song written.
        if (TProfileFile::ReadsBackAsWritten(Song)) {
            Result.Songs.push_back(std::move(Song));
            Result.Memories.push_back(&Items[Row].Memory);
        } else {
            Result.UnwritableRows << static_cast<int>(Row);
        }
    }
    return Result;
}

// Keeps the file's other sections; the entries' memories follow the songs, each under its place among them.
void WritePlayList(TProfileFile& PlayList, const std::string& Name, const TSongsAsWritten& Written)
{
    PlayList.WriteString("PlayList", "Name", Name);
    // Erasing before writing keeps the keys of a longer older list from surviving past the new
    // last one.
    PlayList.EraseSection("Files");
    EraseSongMemories(PlayList);
    for (size_t Place = 0; Place < Written.Songs.size(); ++Place)
        PlayList.WriteString("Files", "Item" + std::to_string(Place), Written.Songs[Place]);
    // Places count only the songs written, so after a skipped row a memory still goes under the
    // same number as its song's key in "Files", which is where ReadSongMemory looks for it.
    for (size_t Place = 0; Place < Written.Songs.size(); ++Place)
        WriteSongMemory(PlayList, static_cast<int>(Place), *Written.Memories[Place]);
}

} // namespace

QString TItem::DisplayName() const { return QFileInfo(FileName).completeBaseName(); }

// Only the last path component counts, so a dot in a folder name is ignored: "/a.b/song.mid" gives
// ".MID" and "/a.b/song" gives an empty string.
QString UpperExtension(const QString& Path)
{
    const QString Name = QFileInfo(Path).fileName();
    const qsizetype Dot = Name.lastIndexOf('.');
    return Dot < 0 ? QString() : Name.mid(Dot).toUpper();
}

bool IsSongExtension(const QString& Extension)
{
    return Extension == ".MID" || Extension == ".MIDI" || Extension == ".KAR" || Extension == ".RMI";
}

bool IsPlayListFile(const QString& Path) { return UpperExtension(Path) == ".DPP"; }

bool IsSongFile(const QString& Path) { return IsSongExtension(UpperExtension(Path)); }

// Count 1 gives "utwór"; 22 has last digit 2 and last two digits 22, giving "utwory"; 12 has last
// two digits 12, giving "utworów"; 21 has last digit 1 and also gives "utworów".
QString SongCountText(int Count)
{
    const int LastTwo = Count % 100;
    const int Last = Count % 10;
    const char* Noun = Count == 1                                           ? "utwór"
        : Last >= 2 && Last <= 4 && !(LastTwo >= 12 && LastTwo <= 14) ? "utwory"
                                                                          : "utworów";
    return QString("%1 %2").arg(Count).arg(Noun);
}

// A list model has rows only under the invalid root index; any valid parent has none.
int TPlayListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Count(); }

QVariant TPlayListModel::data(const QModelIndex& Index, int Role) const
{
    // Items returns nullptr for a row outside the list, so an index gone stale after a removal
    // yields an empty QVariant rather than reading past the vector.
    const TItem* Item = Index.isValid() ? Items(Index.row()) : nullptr;
    if (Item == nullptr)
        return {};
    switch (Role) {
    case Qt::DisplayRole: return Item->DisplayName();
    case FileNameRole: return Item->FileName;
    case DurationTextRole: return LengthText(Item->Duration);
    // This is worked out from FCurrentIndex rather than stored in the entry, so SetCurrentIndex
    // changes it with one assignment and two row signals.
    case CurrentRole: return Index.row() == FCurrentIndex;
    case PlayedRole: return Item->Played;
    case FailureRole: return Item->Failure;
    default: return {};
    }
}

const TItem* TPlayListModel::Items(int Row) const
{
    return Row >= 0 && Row < Count() ? &FItems[static_cast<size_t>(Row)] : nullptr;
}

int TPlayListModel::RowOfSerial(uint64_t Serial) const
{
    // The map is rebuilt whole after Delete or Reorder set the flag; with duplicate serials,
    // emplace keeps the first row. The mutable members allow this from a const lookup.
    if (FRowsStale) {
        FRowsBySerial.clear();
        for (int Row = 0; Row < Count(); ++Row)
            FRowsBySerial.emplace(FItems[static_cast<size_t>(Row)].Serial, Row);
        FRowsStale = false;
    }
    const auto Found = FRowsBySerial.find(Serial);
    return Found != FRowsBySerial.end() ? Found->second : -1;
}

void TPlayListModel::SetName(const QString& Value)
{
    if (Value == FName)
        return;
    FName = Value;
    emit NameChanged(FName);
}

void TPlayListModel::RowChanged(int Row, int Role)
{
    if (Items(Row) != nullptr)
        emit dataChanged(index(Row), index(Row), {Role});
}

void TPlayListModel::SetCurrentIndex(int32_t Row)
{
    // The new value is stored before the check, and when it equals the old one nothing is
    // signalled. RowChanged ignores -1 and any other row outside the list, so moving from or to no
    // current row signals only one row.
    const int32_t Previous = std::exchange(FCurrentIndex, Row);
    if (Previous == Row)
        return;
    RowChanged(Previous, CurrentRole);
    RowChanged(Row, CurrentRole);
}

void TPlayListModel::SetDuration(int Row, int64_t Milliseconds)
{
    if (Items(Row) == nullptr)
        return;
    FItems[static_cast<size_t>(Row)].Duration = Milliseconds;
    RowChanged(Row, DurationTextRole);
}

void TPlayListModel::MarkPlayed(int Row)
{
    if (Items(Row) == nullptr)
        return;
    FItems[static_cast<size_t>(Row)].Played = true;
    RowChanged(Row, PlayedRole);
}

void TPlayListModel::ClearPlayedMarks()
{
    for (TItem& Item : FItems)
        Item.Played = false;
    // One signal covers all rows rather than one per row; Failure is left as it was.
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1), {PlayedRole});
}

void TPlayListModel::SetMemory(int Row, const TSongMemory& Memory)
{
    if (Items(Row) != nullptr)
        FItems[static_cast<size_t>(Row)].Memory = Memory;
}

void TPlayListModel::SetFailure(int Row, const QString& Reason)
{
    // Setting the same reason again emits nothing.
    if (Items(Row) == nullptr || FItems[static_cast<size_t>(Row)].Failure == Reason)
        return;
    FItems[static_cast<size_t>(Row)].Failure = Reason;
    RowChanged(Row, FailureRole);
}

int TPlayListModel::Add(const QStringList& Paths, const std::function<uint64_t(const QString& Path)>& SerialOf)
{
    TListedSongs Songs;
    // Every path becomes a song with a default-constructed memory, and the list overload does the
    // checks.
    Songs.reserve(static_cast<size_t>(Paths.size()));
    for (const QString& Path : Paths)
        Songs.push_back({Path, {}});
    return Add(Songs, SerialOf);
}

int TPlayListModel::Add(const TListedSongs& Songs, const std::function<uint64_t(const QString& Path)>& SerialOf)
{
    // The entries are collected first so the count is known for beginInsertRows before the vector
    // grows; an empty result signals nothing.
    std::vector<TItem> Joining;
    for (const TListedSong& Song : Songs) {
        if (!IsRegularFile(Song.FileName))
            continue;
        TItem Item;
        Item.FileName = AbsolutePath(Song.FileName); // a kept or saved list must not depend on the folder started in
        // SerialOf is called once for each kept song, with the name as given rather than the
        // absolute one.
        Item.Serial = SerialOf(Song.FileName);
        Item.Memory = Song.Memory;
        Joining.push_back(std::move(Item));
    }
    const int Added = static_cast<int>(Joining.size());
    if (Added == 0)
        return 0;
    beginInsertRows({}, Count(), Count() + Added - 1);
    FItems.reserve(FItems.size() + Joining.size());
    for (TItem& Item : Joining) {
        // While the map is current, each new entry is added under the row it is about to take,
        // which is Count() before the push; when the map is stale, the next RowOfSerial rebuild
        // covers the entry anyway.
        if (!FRowsStale)
            FRowsBySerial.emplace(Item.Serial, Count());
        FItems.push_back(std::move(Item));
    }
    endInsertRows();
    return Added;
}

bool TPlayListModel::Add(const QString& Path, uint64_t Serial)
{
    // The lambda gives Serial for whatever path it is handed; the result is true only when that
    // one path was appended.
    return Add(QStringList{Path}, [Serial](const QString&) { return Serial; }) == 1;
}

TListedSongs TPlayListModel::LoadFromFile(const QString& Path)
{
    if (!IsRegularFile(Path))
        return {};
    // LoadFrom sets the model's name from the file, but the songs are only returned, and the
    // caller adds them.
    return LoadFrom(TProfileFile(SystemPath(Path).toStdString()));
}

TListedSongs TPlayListModel::LoadFrom(const TProfileFile& PlayList)
{
    SetName(QString::fromStdString(PlayList.ReadString("PlayList", "Name", DefaultPlayListName)));
    TListedSongs Songs;
    for (const std::string& Key : PlayList.ReadKeys("Files")) {
        // The place is the number of keys read so far, so the k-th key in file order gets place k,
        // which is how WritePlayList numbered the memory sections. An empty value still yields an
        // entry, with an empty name.
        const int Place = static_cast<int>(Songs.size());
        Songs.push_back({QString::fromStdString(PlayList.ReadString("Files", Key, "")), ReadSongMemory(PlayList, Place)});
    }
    return Songs;
}

std::optional<TPlayListSaveFailure> TPlayListModel::SaveToFile(const QString& Path) const
{
    const std::string Name = FName.toStdString();
    // Both checks run before the file is opened, so a failure of either leaves the file on disk
    // untouched; only the first unwritable row is reported.
    if (!TProfileFile::ReadsBackAsWritten(Name))
        return TPlayListSaveFailure{TPlayListSaveFailure::ListNameUnwritable, FName};
    const TSongsAsWritten Written = SongsAsWritten(FItems);
    if (!Written.UnwritableRows.isEmpty())
        return TPlayListSaveFailure{TPlayListSaveFailure::SongNameUnwritable, Items(Written.UnwritableRows.first())->FileName};
    try {
        TProfileFile PlayList(SystemPath(Path).toStdString());
        WritePlayList(PlayList, Name, Written);
        PlayList.Save();
    } catch (const std::exception& Error) {
        return TPlayListSaveFailure{TPlayListSaveFailure::WriteFailed, QString::fromUtf8(Error.what())};
    }
    return std::nullopt;
}

QList<int> TPlayListModel::WriteWritableTo(TProfileFile& PlayList) const
{
    std::string Name = FName.toStdString();
    if (!TProfileFile::ReadsBackAsWritten(Name))
        Name = DefaultPlayListName;
    const TSongsAsWritten Written = SongsAsWritten(FItems);
    WritePlayList(PlayList, Name, Written);
    // These are rows of the model, not places in the file.
    return Written.UnwritableRows;
}

void TPlayListModel::Delete(int Row)
{
    if (Items(Row) == nullptr)
        return;
    beginRemoveRows({}, Row, Row);
    FItems.erase(FItems.begin() + Row);
    // The map is marked stale rather than patched, because every row after Row shifts down by one.
    FRowsStale = true;
    // With rows 0 to 4 and current row 3, deleting row 1 makes the current row 2, deleting row 3
    // makes it -1, and deleting row 4 leaves it at 3.
    if (Row == FCurrentIndex)
        FCurrentIndex = -1; // no other row may look current
    else if (Row < FCurrentIndex)
        --FCurrentIndex;
    endRemoveRows();
}

void TPlayListModel::Clear()
{
    if (FItems.empty())
        return;
    beginRemoveRows({}, 0, Count() - 1);
    FItems.clear();
    FRowsBySerial.clear();
    // An empty map matches an empty list, so it counts as current.
    FRowsStale = false;
    FCurrentIndex = -1;
    endRemoveRows();
}

void TPlayListModel::Shuffle() { Reorder(ShuffledOrder()); }

std::vector<int> TPlayListModel::ShuffledOrder()
{
    // Order[new row] holds the old row. Move takes the value at From out and reinserts it at To,
    // shifting the values between.
    const int N = Count();
    std::vector<int> Order(static_cast<size_t>(N));
    std::iota(Order.begin(), Order.end(), 0);
    const auto Move = [&Order](int From, int To) {
        const int Row = Order[static_cast<size_t>(From)];
        Order.erase(Order.begin() + From);
        Order.insert(Order.begin() + To, Row);
    };
    if (FCurrentIndex >= 0 && FCurrentIndex < N) {
        // Moving the current row to 0 first and drawing every later target from 1 upward keeps it
        // at the top. For N of 1 the loop does not run; for N of 2, RandomBelow(0) gives 0, so the
        // second row stays at 1.
        Move(FCurrentIndex, 0);
        for (int I = 1; I < N; ++I)
            Move(I, RandomBelow(N - 2) + 1);
    } else {
        // Without a current row inside the list, every position takes part in the draw.
        for (int I = 0; I < N; ++I)
            Move(I, RandomBelow(N - 1));
    }
    return Order;
}

void TPlayListModel::Reorder(const std::vector<int>& OldRows)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // OldRows must be a permutation of 0 to Count() - 1, and NewRows becomes its inverse: for
    // OldRows {2,0,1}, NewRows is {1,2,0}, so old row 0 is now row 1.
    std::vector<int> NewRows(OldRows.size());
    std::vector<TItem> Items;
    Items.reserve(OldRows.size());
    for (size_t Row = 0; Row < OldRows.size(); ++Row) {
        NewRows[static_cast<size_t>(OldRows[Row])] = static_cast<int>(Row);
        // The entries are moved, not copied, out of FItems, which is replaced whole right after
        // the loop.
        Items.push_back(std::move(FItems[static_cast<size_t>(OldRows[Row])]));
    }
    FItems = std::move(Items);
    FRowsStale = true;
    if (FCurrentIndex >= 0 && FCurrentIndex < Count())
        FCurrentIndex = NewRows[static_cast<size_t>(FCurrentIndex)];
    // Each persistent index, such as a view's selection or current item, is pointed at the new row
    // of its entry between the two layout signals.
    const QModelIndexList Before = persistentIndexList();
    QModelIndexList After;
    After.reserve(Before.size());
    for (const QModelIndex& Index : Before)
        After << index(NewRows[static_cast<size_t>(Index.row())]);
    changePersistentIndexList(Before, After);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TPlayListModel::RandomBelow(int Count)
{
    // This guards the distribution, whose upper bound Count - 1 would otherwise fall below its
    // lower bound.
    if (Count <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, Count - 1)(FRandom);
}
