// The playlist's songs saved as audio files: each song's request made from its
// entry's memory (tempo, transposition, mutes), the channels' volumes and solo
// in force, and the settings in effect (the sound font, the reverb and chorus,
// the ports in use and their matrix, the song ports and sysex options), and the songs rendered one after another on a thread of their own,
// their progress and their end posted to the main thread.
#pragma once

#include "playback/SongMemory.h"
#include "render/RenderJob.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

// What the user chose for the files.
struct TAudioExportChoice {
    TAudioFormat Format = TAudioFormat::Wav16;
    int SampleRate = 44100;
    bool Stems = false; // one file per port in use
    QString Folder;     // where the files go
};

// The file a song is saved to: its name with the format's extension, in the folder chosen.
QString AudioFileNameOf(const QString& Song, const TAudioExportChoice& Choice);
// Mix: the channels' volumes and solo in force, which hold for every song alike.
TRenderRequest AudioExportRequest(const QString& Song, const TSongMemory& Memory, const TSettings& Settings,
    const TChannelMix& Mix, const TAudioExportChoice& Choice);

class TAudioExport : public QObject {
    Q_OBJECT
public:
    explicit TAudioExport(std::vector<TRenderRequest> Requests, QObject* Parent = nullptr);
    // Cancels the render under way and waits for its thread.
    ~TAudioExport() override;

    void Start();
    // The song being rendered stops soon and leaves no file; the rest are not begun.
    void Cancel() { FCancel.store(true); }
    int SongCount() const { return static_cast<int>(FRequests.size()); }

signals:
    // Song (from 0) is Fraction done, with about SecondsLeft to go for it.
    void Progress(int Song, double Fraction, double SecondsLeft);
    // Every song rendered, or the export cancelled; Errors: each failed song's, in words for the user.
    void Finished(const QStringList& Errors, bool Cancelled);

private:
    void RenderAll();

    std::vector<TRenderRequest> FRequests;
    std::atomic<bool> FCancel{false};
    std::thread FThread;
};
