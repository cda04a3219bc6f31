/*
 * Builds the Qt file dialogs for opening songs or playlists, saving a playlist and choosing a
 * sound font. Each one goes through FileDialog, which supplies the filters and a starting folder
 * that falls back to the home folder. The *Dialog functions return a dialog that has not been run
 * yet. The Choose* functions run it through ChosenFiles and reduce the result to a list or to its
 * first path. PlayListFileName turns a playlist's display name into the proposed file name by
 * replacing unsafe characters, trimming the name and cutting it to the byte limit.
 */
#include "windows/FileDialogs.h"

#include "playlist/PlayListModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString PlayListExtension = ".dpp";
constexpr qsizetype MaxFileNameBytes = 255;

// A file dialog starting in Folder (or the home folder when that has gone) with no file name.
std::unique_ptr<QFileDialog> FileDialog(QWidget* Parent, const QString& Title, const QString& Folder, const QStringList& Filters)
{
    auto Dialog = std::make_unique<QFileDialog>(Parent, Title);
    Dialog->setOption(QFileDialog::HideNameFilterDetails); // the patterns Qt needs are not shown
    Dialog->setNameFilters(Filters);
    Dialog->setDirectory(QDir(Folder).exists() ? Folder : QDir::homePath());
    Dialog->selectFile(QString());
    return Dialog;
}

QStringList ChosenFiles(QFileDialog& Dialog)
{
    return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles() : QStringList();
}

bool IsUnsafeInFileName(QChar Character)
{
    // Control characters and the nine listed characters are unsafe, so "a/b:c" becomes "a_b_c" in
    // WithSafeCharacters.
    return Character.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(Character);
}

QString WithSafeCharacters(QString Name)
{
    for (QChar& Character : Name)
        if (IsUnsafeInFileName(Character))
            Character = '_';
    return Name;
}

// Without leading dots (a hidden file, the parent folder) and blanks at either end.
QString TrimmedForFileName(const QString& Name)
{
    qsizetype First = 0;
    // Dots and blanks are skipped together in any mix, so " ..x " loses its first three characters
    // and then trims to "x".
    while (First < Name.size() && (Name[First] == '.' || Name[First].isSpace()))
        ++First;
    return Name.mid(First).trimmed();
}

// The longest start of Text that takes at most MaxBytes in UTF-8, cut between characters.
QString CutToUtf8Bytes(const QString& Text, qsizetype MaxBytes)
{
    qsizetype Bytes = 0;
    for (qsizetype At = 0; At < Text.size();) {
        // A surrogate pair is measured as one character so the cut never splits it; a high
        // surrogate at the very end is counted alone.
        const qsizetype Units = Text[At].isHighSurrogate() && At + 1 < Text.size() ? 2 : 1;
        // Example: "abcć" with MaxBytes 4 counts 1, 2, 3, then 5 once the two-byte "ć" is added,
        // so "abc" is returned.
        Bytes += QStringView(Text).mid(At, Units).toUtf8().size();
        if (Bytes > MaxBytes)
            return Text.left(At);
        At += Units;
    }
    return Text;
}

} // namespace

std::unique_ptr<QFileDialog> OpenFilesDialog(QWidget* Parent, const QString& Folder, TOpenFilter Filter)
{
    static const QStringList Filters = {"Pliki Playera (*.mid *.midi *.kar *.rmi *.dpp)",
        "Pliki MIDI (*.mid *.midi *.kar *.rmi) (*.mid *.midi *.kar *.rmi)", "Pliki SMF (*.mid *.midi) (*.mid *.midi)",
        "Pliki karaoke (*.kar) (*.kar)", "Pliki RMI (*.rmi) (*.rmi)", "Playlisty (*.dpp) (*.dpp)", "Wszystkie pliki (*.*) (*)"};
    auto Dialog = FileDialog(Parent, "Otwórz...", Folder, Filters);
    Dialog->setFileMode(QFileDialog::ExistingFiles);
    // Index 1 is the MIDI filter and index 5 the playlist one; the combined first filter stays in
    // the list but is never preselected.
    Dialog->selectNameFilter(Filters[Filter == ofSongs ? 1 : 5]);
    Dialog->setDefaultSuffix("mid");
    return Dialog;
}

std::unique_ptr<QFileDialog> SavePlayListDialog(QWidget* Parent, const QString& Folder, const QString& PlayListName)
{
    auto Dialog = FileDialog(Parent, "Zapisz bieżącą playlistę", Folder, {"Playlisty (*.dpp) (*.dpp)", "Wszystkie pliki (*.*) (*)"});
    Dialog->setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    Dialog->setDefaultSuffix("dpp");
    // This runs after FileDialog cleared the selection, so the proposed name is what the name
    // field shows.
    Dialog->selectFile(PlayListFileName(PlayListName));
    return Dialog;
}

QString PlayListFileName(const QString& PlayListName)
{
    const QString Name = TrimmedForFileName(WithSafeCharacters(PlayListName));
    // The check ignores case, so "Lista.DPP" keeps ".DPP" as typed instead of gaining a second
    // extension.
    const bool HasExtension = Name.endsWith(PlayListExtension, Qt::CaseInsensitive);
    const QString Extension = HasExtension ? Name.right(PlayListExtension.size()) : PlayListExtension;
    // The stem gets 255 minus the extension's 4 bytes, 251 in all; it is trimmed again because the
    // cut can leave a blank at its end.
    const QString Stem = CutToUtf8Bytes(HasExtension ? Name.chopped(Extension.size()) : Name,
        MaxFileNameBytes - Extension.toUtf8().size()).trimmed();
    // A name of only dots and blanks ends up empty and takes DefaultPlayListName; ".dpp" alone
    // loses its dot first and becomes "dpp.dpp".
    return (Stem.isEmpty() ? QString(DefaultPlayListName) : Stem) + Extension;
}

QStringList ChooseFilesToOpen(QWidget* Parent, const QString& Folder, TOpenFilter Filter)
{
    // The temporary dialog lives until the end of this statement, after exec has returned inside
    // ChosenFiles.
    return ChosenFiles(*OpenFilesDialog(Parent, Folder, Filter));
}

QString ChoosePlayListToSave(QWidget* Parent, const QString& Folder, const QString& PlayListName)
{
    const QStringList Files = ChosenFiles(*SavePlayListDialog(Parent, Folder, PlayListName));
    return Files.isEmpty() ? QString() : Files.first();
}

std::unique_ptr<QFileDialog> SoundFontDialog(QWidget* Parent, const QString& Current)
{
    const QFileInfo Start(Current);
    // A folder starts there; for anything else the dialog starts in the parent folder, and
    // FileDialog falls back to home when that folder is gone too.
    auto Dialog = FileDialog(Parent, "Wybierz bank brzmień", Start.isDir() ? Current : Start.path(),
        {"Banki brzmień SoundFont (*.sf2 *.sf3) (*.sf2 *.sf3)", "Wszystkie pliki (*.*) (*)"});
    Dialog->setFileMode(QFileDialog::ExistingFile);
    // Only an existing file is preselected, so a stale path opens the folder with no name filled
    // in.
    if (Start.isFile())
        Dialog->selectFile(Current);
    return Dialog;
}

QString ChooseSoundFont(QWidget* Parent, const QString& Current)
{
    const QStringList Files = ChosenFiles(*SoundFontDialog(Parent, Current));
    return Files.isEmpty() ? QString() : Files.first();
}
