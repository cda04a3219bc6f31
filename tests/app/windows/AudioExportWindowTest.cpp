// "Zapisz jako plik audio...": the progress dialog over an export, its "Anuluj"
// stopping the render with no file left, and its end when every song is written.
#include "AppTest.h"

#include "render/RenderSongs.h"
#include "windows/AudioExportDialog.h"
#include "windows/AudioExportProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace RenderSongs;

// Each test gets a fresh temporary folder from init; it holds the sound font, the song and the
// audio written from it.
class AudioExportWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> Folder;

    // Builds one request for a song with one note at each beat's tick. Eight beats make a quick
    // export, while 400 make a render long enough for the cancel to be pressed while it still
    // runs.
    std::vector<TRenderRequest> Requests(int Beats) const
    {
        std::vector<TNote> Notes;
        for (int32_t Beat = 0; Beat < Beats; ++Beat)
            Notes.push_back({Beat * Ppqn, 0, 60});
        TSettings Settings;
        Settings.SoundFont = QString::fromStdString(Folder->Write("tiny.sf2", SoundFontBytes::SoundFont()));
        TAudioExportDialog Dialog(QString::fromStdString(Folder->Path().string()), nullptr);
        // Index 2 is FLAC, so AudioFiles looks for .flac files.
        Dialog.cbFormat->setCurrentIndex(2); // FLAC
        const QString Song = QString::fromStdString(Folder->Write("song.mid", RenderSongs::Song({{0, 500000}}, Notes)));
        return {AudioExportRequest(Song, {}, Settings, {}, Dialog.Choice())};
    }

    QStringList AudioFiles() const
    {
        // ".*" with Hidden also lists hidden files, so a part-written file left behind would
        // count.
        return QDir(QString::fromStdString(Folder->Path().string())).entryList({"*.flac", ".*"}, QDir::Files | QDir::Hidden);
    }

private slots:
    void init() { Folder = std::make_unique<TTempDir>(); }

    void theDialogOffersTheFormatsRatesAndStems()
    {
        TAudioExportDialog Dialog("/music", nullptr);
        QCOMPARE(Dialog.cbFormat->count(), 4);
        Dialog.cbFormat->setCurrentIndex(3);
        Dialog.cbRate->setCurrentIndex(1);
        Dialog.chkStems->setChecked(true);
        const TAudioExportChoice Choice = Dialog.Choice();
        QCOMPARE(Choice.Format, TAudioFormat::OggVorbis);
        QCOMPARE(Choice.SampleRate, 48000);
        QVERIFY(Choice.Stems);
        QCOMPARE(Choice.Folder, QString("/music"));
        QCOMPARE(AudioFileNameOf("/songs/Blue Moon.mid", Choice), QString("/music/Blue Moon.ogg"));
    }

    void endsOnceEverySongIsWritten()
    {
        TAudioExportProgress Progress(Requests(8), {"song"}, nullptr);
        QCOMPARE(Progress.exec(), int(QDialog::Accepted));
        QCOMPARE(AudioFiles(), QStringList{"song.flac"});
        // At the end the bar stands at its maximum.
        QCOMPARE(Progress.value(), Progress.maximum());
    }

    void anulujStopsTheRenderAndLeavesNoFile()
    {
        {
            TAudioExportProgress Progress(Requests(400), {"song"}, nullptr);
            // "Anuluj" is clicked on the first progress signal, so the cancel lands while the
            // render is running.
            connect(&Progress.Export(), &TAudioExport::Progress, &Progress, [&Progress] {
                for (QPushButton* Button : Progress.findChildren<QPushButton*>())
                    if (Button->text() == "Anuluj")
                        Button->click();
            });
            QCOMPARE(Progress.exec(), int(QDialog::Rejected));
        } // the window closes it at once, as here
        QCOMPARE(AudioFiles(), QStringList());
    }
};

} // namespace

BIVOXA_APP_TEST(AudioExportWindowTest)
#include "AudioExportWindowTest.moc"
