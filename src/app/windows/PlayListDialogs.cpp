/*
 * Wraps the playlist commands that need a dialog over the main window. It holds references to the
 * window, the model, the loader and two folder strings that live elsewhere. Each chooser returns
 * early when cancelled. Otherwise it writes the chosen file's folder back through the reference
 * before it passes the files to the loader or saves, so the next dialog starts there. A failed
 * save is shown in an error box whose wording depends on the failure's cause.
 */
#include "windows/PlayListDialogs.h"

#include "playlist/PlayListLoader.h"
#include "playlist/PlayListModel.h"
#include "support/TeskUtils.h"
#include "windows/FileDialogs.h"
#include "windows/uNameInput.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {

// The box of a playlist that was not saved.
QString SaveFailureText(const TPlayListSaveFailure& Failure)
{
    // Why a name cannot go into a .dpp file: it would not read back the same.
    const QString Unwritable = "nie da się zapisać w pliku .dpp tak, by wróciła taka sama (znak końca wiersza, "
                               "spacja na początku lub końcu, cudzysłowy wokół całej nazwy, bajty spoza UTF-8 "
                               "albo ponad 2047 znaków).";
    // Both unwritable-name causes add the shared explanation; the song case also says how to get
    // past it.
    switch (Failure.Cause) {
    case TPlayListSaveFailure::ListNameUnwritable:
        return "Nie można zapisać playlisty: jej nazwy\r\n" + Failure.What + "\r\n" + Unwritable;
    case TPlayListSaveFailure::SongNameUnwritable:
        return "Nie można zapisać playlisty: nazwy utworu\r\n" + Failure.What + "\r\n" + Unwritable
            + "\r\nUsuń ten utwór z playlisty i zapisz ją ponownie.";
    // The switch has no default: WriteFailed, and any value outside the enum, fall out to the
    // return below, which shows What as it is.
    case TPlayListSaveFailure::WriteFailed: break;
    }
    return Failure.What;
}

} // namespace

TPlayListDialogs::TPlayListDialogs(QWidget& Window, TPlayListModel& PlayList, TPlayListLoader& Loader,
    QString& OpenFolder, QString& SaveFolder)
    : FWindow(Window), FPlayList(PlayList), FLoader(Loader), FOpenFolder(OpenFolder), FSaveFolder(SaveFolder)
{
}

void TPlayListDialogs::AddChosenSongs()
{
    const QStringList Files = ChooseFilesToOpen(&FWindow, FOpenFolder, ofSongs);
    if (Files.isEmpty())
        return;
    // The first chosen file's folder becomes where the next song dialog starts; the reference
    // writes it back into the window's settings string.
    FOpenFolder = QFileInfo(Files.first()).path();
    FLoader.AddFiles(Files, false);
}

void TPlayListDialogs::OpenChosenPlayLists()
{
    const QStringList Files = ChooseFilesToOpen(&FWindow, FSaveFolder, ofPlayLists);
    if (Files.isEmpty())
        return;
    FSaveFolder = QFileInfo(Files.first()).path();
    FLoader.OpenFiles(Files);
}

void TPlayListDialogs::SaveToChosenFile()
{
    const QString Path = ChoosePlayListToSave(&FWindow, FSaveFolder, FPlayList.Name());
    if (Path.isEmpty())
        return;
    FSaveFolder = QFileInfo(Path).path();
    SaveTo(Path);
}

void TPlayListDialogs::SaveTo(const QString& Path)
{
    // An empty result means the list was saved, and nothing is shown.
    if (const auto Failure = FPlayList.SaveToFile(Path))
        MsgBox({SaveFailureText(*Failure)}, "Bivoxa", mbIconError);
}

void TPlayListDialogs::Rename()
{
    TfrmNameInput Dialog(&FWindow);
    Dialog.edName->setText(FPlayList.Name());
    // A cancelled dialog leaves the name unchanged; an accepted one passes the text as typed to
    // SetName.
    if (Dialog.exec() == QDialog::Accepted)
        FPlayList.SetName(Dialog.edName->text());
}

void TPlayListDialogs::ClearConfirmed()
{
    const int Count = FPlayList.Count();
    // An empty list or one with a single song is cleared without asking; with 12 songs the
    // question reads "(12)".
    if (Count > 1 && !AskYesNo(QString("Usunąć wszystkie utwory (%1) z playlisty?").arg(Count), "Bivoxa"))
        return;
    FLoader.ClearList();
}
