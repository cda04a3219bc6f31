// The small window with what a song tells about itself: title, copyright, the
// .kar headers, tempo, meter, key, tracks and events.
#pragma once

#include "unitLyrics.h"

#include <QDialog>

class QFormLayout;

class TfrmSongInfo : public QDialog {
public:
    explicit TfrmSongInfo(QWidget* Parent = nullptr);

    // Shows Info in place of what was shown; rows a song leaves empty are left out.
    void ShowSong(const TSongInfo& Info);
    // Reads the song file and shows its information, without blocking the main
    // window; a file that cannot be read is reported in a box instead (false).
    bool ShowSongFile(const QString& FileName);
    // The text shown beside Caption; empty when there is no such row.
    QString Field(const QString& Caption) const;

private:
    void AddRow(const QString& Caption, const QString& Text);

    QFormLayout* FForm;
};
