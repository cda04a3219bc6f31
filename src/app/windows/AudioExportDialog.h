// "Zapisz jako plik audio...": the format (WAV 16 or 24 bits, FLAC, Ogg Vorbis),
// the sample rate (44,1 or 48 kHz), one file per port ("Osobny plik dla każdego
// portu") and the folder the files go to.
#pragma once

#include "playlist/AudioExport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TAudioExportDialog : public QDialog {
public:
    TAudioExportDialog(const QString& Folder, QWidget* Parent);

    TAudioExportChoice Choice() const;

    QComboBox* cbFormat;
    QComboBox* cbRate;
    QCheckBox* chkStems;
    QLineEdit* edFolder;

private:
    void ChooseFolder();
};
