// The small window with what a song tells about itself: title, copyright, the
// .kar headers, tempo, meter, key, tracks and events, the ports its port events
// name, how many channels it uses, and whether it plays on its own ports.
#pragma once

#include "SongPorts.h"
#include "unitLyrics.h"

#include <QDialog>

class QFormLayout;

class TfrmSongInfo : public QDialog {
public:
    explicit TfrmSongInfo(QWidget* Parent = nullptr);

    // Shows Info in place of what was shown; rows a song leaves empty are left out.
    void ShowSong(const TSongInfo& Info);
    // Adds the ports the song names, its channels, and whether it plays on its own
    // ports: it names two or more and the option "Porty z utworu" (SongPortsOption) is on.
    void ShowSongPorts(const TSongPortUse& Use, bool SongPortsOption);
    // Reads the song file and shows its information, without blocking the main
    // window; a file that cannot be read is reported in a box instead (false).
    bool ShowSongFile(const QString& FileName, bool SongPortsOption);
    // The text shown beside Caption; empty when there is no such row.
    QString Field(const QString& Caption) const;

private:
    void AddRow(const QString& Caption, const QString& Text);

    QFormLayout* FForm;
};
