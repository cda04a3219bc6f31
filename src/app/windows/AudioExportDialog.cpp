/*
 * Builds the dialog that asks how songs are rendered to audio. It offers a format combo, a
 * sample-rate combo, a per-port check box and a folder field with a browse button, laid out in a
 * form above Save and Cancel. Nothing is read while the dialog is up. The caller asks Choice()
 * afterwards, which turns the widgets' current state into a TAudioExportChoice. The browse button
 * only rewrites the folder field, so a typed path and a picked one reach Choice() the same way.
 */
#include "windows/AudioExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TAudioExportDialog::TAudioExportDialog(const QString& Folder, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle("Zapisz jako plik audio");
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName("cbFormat");
    // Each item carries its TAudioFormat as int data, so Choice() casts the data back and does not
    // depend on the item's position or its label.
    cbFormat->addItem("WAV, 16 bitów", static_cast<int>(TAudioFormat::Wav16));
    cbFormat->addItem("WAV, 24 bity", static_cast<int>(TAudioFormat::Wav24));
    cbFormat->addItem("FLAC", static_cast<int>(TAudioFormat::Flac));
    cbFormat->addItem("Ogg Vorbis", static_cast<int>(TAudioFormat::OggVorbis));
    cbRate = new QComboBox(this);
    cbRate->setObjectName("cbRate");
    // The item data is the rate in hertz; the decimal comma in "44,1" is only in the label.
    cbRate->addItem("44,1 kHz", 44100);
    cbRate->addItem("48 kHz", 48000);
    chkStems = new QCheckBox("Osobny plik dla każdego portu", this);
    chkStems->setObjectName("chkStems");
    edFolder = new QLineEdit(Folder, this);
    edFolder->setObjectName("edFolder");
    auto* btnFolder = new QToolButton(this);
    btnFolder->setText("...");
    btnFolder->setToolTip("Wybierz folder");
    connect(btnFolder, &QToolButton::clicked, this, &TAudioExportDialog::ChooseFolder);
    auto* FolderRow = new QHBoxLayout;
    FolderRow->addWidget(edFolder);
    FolderRow->addWidget(btnFolder);
    auto* Form = new QFormLayout;
    Form->addRow("Format:", cbFormat);
    Form->addRow("Częstotliwość:", cbRate);
    Form->addRow("", chkStems);
    Form->addRow("Folder:", FolderRow);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText("Zapisz");
    Buttons->button(QDialogButtonBox::Cancel)->setText("Anuluj");
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
}

TAudioExportChoice TAudioExportDialog::Choice() const
{
    TAudioExportChoice Result;
    // Both combos were filled in the constructor, so an item is always current and its data is the
    // enum value or hertz stored above.
    Result.Format = static_cast<TAudioFormat>(cbFormat->currentData().toInt());
    Result.SampleRate = cbRate->currentData().toInt();
    Result.Stems = chkStems->isChecked();
    Result.Folder = edFolder->text();
    return Result;
}

void TAudioExportDialog::ChooseFolder()
{
    // The picker opens at whatever the field holds now; an empty result means it was cancelled,
    // and the field then keeps its text.
    const QString Chosen = QFileDialog::getExistingDirectory(this, "Folder plików audio", edFolder->text());
    if (!Chosen.isEmpty())
        edFolder->setText(Chosen);
}
