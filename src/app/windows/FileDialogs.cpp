#include "windows/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace {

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

} // namespace

QStringList ChooseFilesToOpen(QWidget* Parent, const QString& Folder, TOpenFilter Filter)
{
    static const QStringList Filters = {"Pliki Playera (*.mid *.kar *.rmi *.dpp)", "Pliki MIDI (*.mid; *.kar;*.rmi) (*.mid *.kar *.rmi)",
        "Pliki SMF (*.mid) (*.mid)", "Pliki karaoke (*.kar) (*.kar)", "Pliki RMI (*.rmi) (*.rmi)", "Playlisty (*.dpp) (*.dpp)",
        "Wszystkie pliki (*.*) (*)"};
    const auto Dialog = FileDialog(Parent, "Otwórz...", Folder, Filters);
    Dialog->setFileMode(QFileDialog::ExistingFiles);
    Dialog->selectNameFilter(Filters[Filter == ofSongs ? 1 : 5]);
    Dialog->setDefaultSuffix("mid");
    return ChosenFiles(*Dialog);
}

QString ChoosePlayListToSave(QWidget* Parent, const QString& Folder)
{
    const auto Dialog = FileDialog(Parent, "Zapisz bieżącą playlistę", Folder, {"Playlisty (*.dpp) (*.dpp)", "Wszystkie pliki (*.*) (*)"});
    Dialog->setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    Dialog->setDefaultSuffix("dpp");
    const QStringList Files = ChosenFiles(*Dialog);
    return Files.isEmpty() ? QString() : Files.first();
}

QString ChooseSoundFont(QWidget* Parent, const QString& Current)
{
    const QFileInfo Start(Current);
    const auto Dialog = FileDialog(Parent, "Wybierz bank brzmień", Start.isDir() ? Current : Start.path(),
        {"Banki brzmień SoundFont (*.sf2 *.sf3) (*.sf2 *.sf3)", "Wszystkie pliki (*.*) (*)"});
    Dialog->setFileMode(QFileDialog::ExistingFile);
    if (Start.isFile())
        Dialog->selectFile(Current);
    const QStringList Files = ChosenFiles(*Dialog);
    return Files.isEmpty() ? QString() : Files.first();
}
