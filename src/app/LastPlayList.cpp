/*
 * Saves the playlist as ostatnia.dpp in the application's writable data folder, logging instead of
 * throwing on failure.
 */
#include "LastPlayList.h"

#include "PlayListModel.h"
#include "TeskUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

QString LastPlayListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ostatnia.dpp";
}

void KeepLastPlayList(const TPlayListModel& PlayList)
{
    const QString Path = LastPlayListPath();
    try {
        // mkpath creates the data folder and any missing parents before the save.
        QDir().mkpath(QFileInfo(Path).path());
        PlayList.SaveToFile(Path);
    } catch (const std::exception& Error) {
        AddToLog(QString("Nie zapisano ostatniej playlisty: ") + QString::fromUtf8(Error.what()));
    }
}
