#include "playlist/PlayListModel.h"

#include "support/SystemPaths.h"
#include "platform/ProfileFile.h"
#include "platform/SysUtils.h"

#include <QFileInfo>

#include <cmath>

const char* const DefaultPlayListName = "Bieżąca lista odtwarzania";

namespace {

// Why a name cannot go into a .dpp file: it would not read back the same.
const QString UnwritableNameReason = "nie da się zapisać w pliku .dpp tak, by wróciła taka sama (znak końca wiersza, "
                                     "spacja na początku lub końcu, cudzysłowy wokół całej nazwy, bajty spoza UTF-8 "
                                     "albo ponad 2047 znaków).";

// Keeps the file's other sections.
void WritePlayList(const QString& Path, const std::string& Name, const std::vector<std::string>& Songs)
{
    TProfileFile PlayList(SystemPath(Path).toStdString());
    PlayList.WriteString("PlayList", "Name", Name);
    PlayList.EraseSection("Files");
    for (size_t Row = 0; Row < Songs.size(); ++Row)
        PlayList.WriteString("Files", "Item" + std::to_string(Row), Songs[Row]);
    PlayList.Save();
}

// The songs as a .dpp holds them, and those it cannot hold so that they read back the same.
struct TSongsAsWritten {
    std::vector<std::string> Songs;
    QStringList Unwritable;
};

TSongsAsWritten SongsAsWritten(const std::vector<TItem>& Items)
{
    TSongsAsWritten Result;
    Result.Songs.reserve(Items.size());
    for (const TItem& Item : Items) {
        std::string Song = SystemPath(Item.FileName).toStdString();
        if (TProfileFile::ReadsBackAsWritten(Song))
            Result.Songs.push_back(std::move(Song));
        else
            Result.Unwritable << Item.FileName;
    }
    return Result;
}

} // namespace

QString TItem::DisplayName() const { return QFileInfo(FileName).completeBaseName(); }

QString TItem::DurationText() const
{
    const auto Seconds = static_cast<int64_t>(std::nearbyint(Duration / 1000.0)); // halves to even
    return QString::asprintf("%2.2lld:%2.2lld:%2.2lld", static_cast<long long>(Seconds / 3600),
        static_cast<long long>(Seconds % 3600 / 60), static_cast<long long>(Seconds % 60));
}

QString UpperExtension(const QString& Path)
{
    const QString Name = QFileInfo(Path).fileName();
    const qsizetype Dot = Name.lastIndexOf('.');
    return Dot < 0 ? QString() : Name.mid(Dot).toUpper();
}

bool IsSongExtension(const QString& Extension) { return Extension == ".MID" || Extension == ".KAR" || Extension == ".RMI"; }

bool IsPlayListFile(const QString& Path) { return UpperExtension(Path) == ".DPP"; }

bool IsSongFile(const QString& Path) { return IsSongExtension(UpperExtension(Path)); }

QString SongCountText(int Count)
{
    const int LastTwo = Count % 100;
    const int Last = Count % 10;
    const char* Noun = Count == 1                                           ? "utwór"
        : Last >= 2 && Last <= 4 && !(LastTwo >= 12 && LastTwo <= 14) ? "utwory"
                                                                          : "utworów";
    return QString("%1 %2").arg(Count).arg(Noun);
}

TItem* TPlayListModel::Items(int Row) { return Row >= 0 && Row < Count() ? &FItems[static_cast<size_t>(Row)] : nullptr; }

const TItem* TPlayListModel::Items(int Row) const
{
    return Row >= 0 && Row < Count() ? &FItems[static_cast<size_t>(Row)] : nullptr;
}

int TPlayListModel::RowOfSerial(uint64_t Serial) const
{
    if (FRowsStale) {
        FRowsBySerial.clear();
        for (int Row = 0; Row < Count(); ++Row)
            FRowsBySerial.emplace(FItems[static_cast<size_t>(Row)].Serial, Row);
        FRowsStale = false;
    }
    const auto Found = FRowsBySerial.find(Serial);
    return Found != FRowsBySerial.end() ? Found->second : -1;
}

int TPlayListModel::Add(const QStringList& Paths, const std::function<uint64_t(const QString& Path)>& SerialOf)
{
    const int First = Count();
    for (const QString& Path : Paths) {
        if (!IsRegularFile(Path))
            continue;
        TItem Item;
        Item.FileName = AbsolutePath(Path); // a kept or saved list must not depend on the folder started in
        Item.Serial = SerialOf(Path);
        FItems.push_back(Item);
        if (!FRowsStale)
            FRowsBySerial.emplace(Item.Serial, Count() - 1);
    }
    const int Added = Count() - First;
    if (Added > 0 && OnInserted)
        OnInserted(First, Added);
    return Added;
}

bool TPlayListModel::Add(const QString& Path, uint64_t Serial)
{
    return Add(QStringList{Path}, [Serial](const QString&) { return Serial; }) == 1;
}

QStringList TPlayListModel::LoadFromFile(const QString& Path)
{
    if (!IsRegularFile(Path))
        return {};
    const TProfileFile PlayList(SystemPath(Path).toStdString());
    SetName(QString::fromStdString(PlayList.ReadString("PlayList", "Name", DefaultPlayListName)));
    QStringList Songs;
    for (const std::string& Key : PlayList.ReadKeys("Files"))
        Songs << QString::fromStdString(PlayList.ReadString("Files", Key, ""));
    return Songs;
}

void TPlayListModel::SaveToFile(const QString& Path) const
{
    const std::string Name = FName.toStdString();
    if (!TProfileFile::ReadsBackAsWritten(Name))
        throw Exception(("Nie można zapisać playlisty: jej nazwy\r\n" + FName + "\r\n" + UnwritableNameReason).toStdString());
    const TSongsAsWritten Written = SongsAsWritten(FItems);
    if (!Written.Unwritable.isEmpty())
        throw Exception(("Nie można zapisać playlisty: nazwy utworu\r\n" + Written.Unwritable.first() + "\r\n"
            + UnwritableNameReason + "\r\nUsuń ten utwór z playlisty i zapisz ją ponownie.")
                            .toStdString());
    WritePlayList(Path, Name, Written.Songs);
}

QStringList TPlayListModel::SaveWritableToFile(const QString& Path) const
{
    std::string Name = FName.toStdString();
    if (!TProfileFile::ReadsBackAsWritten(Name))
        Name = DefaultPlayListName;
    const TSongsAsWritten Written = SongsAsWritten(FItems);
    WritePlayList(Path, Name, Written.Songs);
    return Written.Unwritable;
}

void TPlayListModel::Delete(int Row)
{
    if (Items(Row) == nullptr)
        return;
    FItems.erase(FItems.begin() + Row);
    FRowsStale = true;
    if (OnRemoved)
        OnRemoved(Row);
    if (Row == FCurrentIndex)
        FCurrentIndex = -1; // no other row may look current
    else if (Row < FCurrentIndex)
        --FCurrentIndex;
}

void TPlayListModel::Clear()
{
    while (Count() > 0)
        Delete(Count() - 1);
}

void TPlayListModel::Move(int From, int To)
{
    const TItem Item = FItems[static_cast<size_t>(From)];
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, Item);
    FRowsStale = true;
    if (OnMoved)
        OnMoved(From, To);
}

void TPlayListModel::Shuffle()
{
    const int N = Count();
    if (FCurrentIndex >= 0 && FCurrentIndex < N) {
        Move(FCurrentIndex, 0);
        FCurrentIndex = 0;
        for (int I = 1; I < N; ++I)
            Move(I, RandomBelow(N - 2) + 1);
    } else {
        for (int I = 0; I < N; ++I)
            Move(I, RandomBelow(N - 1));
    }
}

int TPlayListModel::RandomBelow(int Count)
{
    if (Count <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, Count - 1)(FRandom);
}

void TPlayListModel::ClearPlayedMarks()
{
    for (TItem& Item : FItems)
        Item.Played = false;
}
