/*
 * Builds a render request from a playlist song, its remembered tempo, transposition and mutes, the
 * channel mix and the settings, and renders a list of such requests in order on one worker thread.
 * Start launches the thread. Progress and the final result reach the main thread as queued calls,
 * so the signals are emitted there. Cancel sets a flag that the loop checks and that is also
 * passed to RenderSong. The destructor cancels and joins, so the thread ends before the object is
 * destroyed.
 */
#include "playlist/AudioExport.h"

#include "support/SystemPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace {

// Any format other than FLAC and Ogg Vorbis, the WAV ones included, gets the wav extension.
const char* ExtensionOf(TAudioFormat Format)
{
    switch (Format) {
    case TAudioFormat::Flac: return "flac";
    case TAudioFormat::OggVorbis: return "ogg";
    default: return "wav";
    }
}

} // namespace

QString AudioFileNameOf(const QString& Song, const TAudioExportChoice& Choice)
{
    // completeBaseName drops only the last suffix: "a.b.mid" saved as Flac becomes "a.b.flac" in
    // the chosen folder.
    return QDir(Choice.Folder).filePath(QFileInfo(Song).completeBaseName() + "." + ExtensionOf(Choice.Format));
}

TRenderRequest AudioExportRequest(const QString& Song, const TSongMemory& Memory, const TSettings& Settings,
    const TChannelMix& Mix, const TAudioExportChoice& Choice)
{
    TRenderRequest Request;
    Request.Song = SystemPath(Song).toStdString();
    Request.Target = SystemPath(AudioFileNameOf(Song, Choice)).toStdString();
    Request.SoundFont = SystemPath(Settings.SoundFont).toStdString();
    Request.Effects = Settings.Effects;
    Request.Format = Choice.Format;
    Request.SampleRate = Choice.SampleRate;
    Request.TempoPercent = Memory.TempoPercent;
    Request.Transpose = Memory.Transpose;
    Request.MutedChannels = Memory.MutedChannels;
    Request.Mix = Mix;
    // PortCount is the size of the settings' port list.
    Request.PortCount = static_cast<int>(Settings.Ports().size());
    Request.ChannelPorts = Settings.ChannelPorts;
    Request.SongPorts = Settings.SongPorts;
    Request.SendSysex = Settings.SendSysex;
    Request.Stems = Choice.Stems;
    return Request;
}

TAudioExport::TAudioExport(std::vector<TRenderRequest> Requests, QObject* Parent)
    : QObject(Parent), FRequests(std::move(Requests))
{
}

TAudioExport::~TAudioExport()
{
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

void TAudioExport::Start()
{
    // The thread captures this, and the destructor's join keeps the object alive until RenderAll
    // returns.
    FThread = std::thread([this] { RenderAll(); });
}

// Progress is posted at each thousandth of a song, so that the main thread's queue stays short.
void TAudioExport::RenderAll()
{
    QStringList Errors;
    // The cancel flag is checked before each song, so once Cancel is called no further song is
    // begun.
    for (int Song = 0; Song < SongCount() && !FCancel.load(); ++Song) {
        // Posted is the last thousandth reported for this song: a Fraction of 0.4567 gives 456,
        // and later reports are skipped until the fraction reaches 0.457.
        int Posted = -1;
        const auto Report = [this, Song, &Posted](const TRenderProgress& Progress) {
            const int Thousandths = static_cast<int>(Progress.Fraction * 1000);
            if (Thousandths == Posted)
                return;
            Posted = Thousandths;
            // Song and Progress are captured by value, because the queued lambda runs after Report
            // has returned.
            QMetaObject::invokeMethod(this, [this, Song, Progress] { emit this->Progress(Song, Progress.Fraction, Progress.SecondsLeft); },
                Qt::QueuedConnection);
        };
        const TRenderResult Result = RenderSong(FRequests[static_cast<size_t>(Song)], Report, FCancel);
        // Only a Failed outcome adds to Errors.
        if (Result.Outcome == TRenderOutcome::Failed)
            Errors << QString::fromStdString(Result.Error);
    }
    // Cancelled is read once after the loop, so Finished reports a cancel even when the last song
    // had already ended.
    const bool Cancelled = FCancel.load();
    QMetaObject::invokeMethod(this, [this, Errors, Cancelled] { emit Finished(Errors, Cancelled); }, Qt::QueuedConnection);
}
