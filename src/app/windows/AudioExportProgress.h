// The progress of saving songs as audio files: the song being rendered ("2 z 5"),
// the bar over them all, the time left for the song, and "Anuluj", which stops
// the render at once and leaves no file of it. Failures are told in a box at the end.
#pragma once

#include "playlist/AudioExport.h"

#include <QProgressDialog>

#include <memory>

class TAudioExportProgress : public QProgressDialog {
public:
    // Starts rendering Requests; Names are the songs' as the playlist shows them.
    TAudioExportProgress(std::vector<TRenderRequest> Requests, QStringList Names, QWidget* Parent);

    TAudioExport& Export() { return *FExport; }

private:
    void ShowProgress(int Song, double Fraction, double SecondsLeft);
    void ShowEnd(const QStringList& Errors, bool Cancelled);

    QStringList FNames;
    std::unique_ptr<TAudioExport> FExport;
};
