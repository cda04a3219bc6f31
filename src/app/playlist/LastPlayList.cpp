#include "playlist/LastPlayList.h"

#include "playlist/PlayListModel.h"
#include "support/TeskUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace {

// Ten thousand songs take about a megabyte.
constexpr qint64 MaxKeptPlayListBytes = 32 << 20;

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

void KeepLastPlayList(const TPlayListModel& PlayList)
{
    const QString Path = LastPlayListPath();
    try {
        QDir().mkpath(QFileInfo(Path).path());
        QFile::remove(Path); // nothing of the file read at the start is kept on
        // One song that cannot be written must not cost the rest of the list.
        for (const QString& Song : PlayList.SaveWritableToFile(Path))
            AddToLog("Ostatnia playlista pomija utwór, którego nazwy nie da się zapisać: " + Song);
    } catch (const std::exception& Error) {
        AddToLog(QString("Nie zapisano ostatniej playlisty: ") + QString::fromUtf8(Error.what()));
    }
}
