#include "playlist/LastPlayList.h"

#include "playlist/PlayListModel.h"
#include "platform/ProfileFile.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <string>

namespace {

// Ten thousand songs take about a megabyte.
constexpr qint64 MaxKeptPlayListBytes = 32 << 20;

// The kept entry: its place among the songs written, from 0.
const char* const KeptSection = "Bivoxa";
const char* const KeptEntryKey = "CurrentItem";

// The entry played last, else the one selected.
int RowToKeep(const TPlayListModel& PlayList, int SelectedRow)
{
    const int Current = PlayList.CurrentIndex();
    return PlayList.Items(Current) != nullptr ? Current : SelectedRow;
}

// The place among the songs written of the entry at Row; -1 when it was left out or is no entry.
int PlaceAmongWritten(const TPlayListModel& PlayList, int Row, const QList<int>& LeftOut)
{
    if (PlayList.Items(Row) == nullptr || LeftOut.contains(Row))
        return -1;
    return Row - static_cast<int>(std::count_if(LeftOut.begin(), LeftOut.end(), [Row](int Out) { return Out < Row; }));
}

void WriteKeptEntry(TProfileFile& PlayList, int Place)
{
    if (Place >= 0)
        PlayList.WriteString(KeptSection, KeptEntryKey, std::to_string(Place));
}

} // namespace

QString LastPlayListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ostatnia.dpp";
}

QString KeptPlayListToOpen()
{
    const QString Path = LastPlayListPath();
    if (QFileInfo(Path).size() <= MaxKeptPlayListBytes)
        return Path;
    AddToLog("Pominięto zbyt dużą ostatnią playlistę: " + Path);
    return {};
}

int KeptEntry(const TProfileFile& PlayList)
{
    bool IsNumber = false;
    const int Place = QString::fromStdString(PlayList.ReadString(KeptSection, KeptEntryKey, "")).toInt(&IsNumber);
    return IsNumber && Place >= 0 ? Place : -1;
}

void KeepLastPlayList(const TPlayListModel& PlayList, int SelectedRow)
{
    const QString Path = LastPlayListPath();
    try {
        QDir().mkpath(QFileInfo(Path).path());
        // Nothing of the file read at the start is kept on; it stays until the new one is written.
        TProfileFile Kept = TProfileFile::Blank(SystemPath(Path).toStdString());
        // One song that cannot be written must not cost the rest of the list.
        const QList<int> LeftOut = PlayList.WriteWritableTo(Kept);
        for (int Row : LeftOut)
            AddToLog("Ostatnia playlista pomija utwór, którego nazwy nie da się zapisać: " + PlayList.Items(Row)->FileName);
        WriteKeptEntry(Kept, PlaceAmongWritten(PlayList, RowToKeep(PlayList, SelectedRow), LeftOut));
        Kept.Save();
    } catch (const std::exception& Error) {
        AddToLog(QString("Nie zapisano ostatniej playlisty: ") + QString::fromUtf8(Error.what()));
    }
}
