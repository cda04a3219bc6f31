// The playlist's songs saved as audio files on a thread of their own: each with
// its entry's tempo and mutes through the settings' sound font, the end posted to
// the main thread, and an export cancelled leaving no file.
#include "AppTest.h"

#include "playlist/AudioExport.h"
#include "render/RenderSongs.h"

#include <QDir>
#include <QSignalSpy>

namespace {

using namespace RenderSongs;

constexpr int Patience = 60000; // ms: a hang guard, not a measure of speed

class AudioExportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> Folder; // each test's own
    TSettings Settings;
    TAudioExportChoice Choice;

    QString SongFile(const std::string& Name, const std::vector<TNote>& Notes)
    {
        return QString::fromStdString(Folder->Write(Name, Song({{0, 500000}}, Notes)));
    }

    QStringList AudioFiles() const
    {
        return QDir(QString::fromStdString(Folder->Path().string())).entryList({"*.wav", ".*"}, QDir::Files | QDir::Hidden);
    }

private slots:
    void init()
    {
        Folder = std::make_unique<TTempDir>();
        Settings.SoundFont = QString::fromStdString(Folder->Write("tiny.sf2", SoundFontBytes::SoundFont()));
        Choice.Folder = QString::fromStdString(Folder->Path().string());
        Choice.SampleRate = 48000;
        Choice.Format = TAudioFormat::Wav24;
    }

    void eachSongPlaysWithItsEntrysMemory()
    {
        TSongMemory Slower, Muted;
        Slower.TempoPercent = 50;
        Muted.MutedChannels = 0x0001;
        const std::vector<TNote> Notes{{0, 0, 60}, {960, 0, 60}}; // the second a second in
        std::vector<TRenderRequest> Requests{AudioExportRequest(SongFile("slower.mid", Notes), Slower, Settings, {}, Choice),
            AudioExportRequest(SongFile("muted.mid", Notes), Muted, Settings, {}, Choice)};
        TAudioExport Export(std::move(Requests));
        QSignalSpy Finished(&Export, &TAudioExport::Finished);
        QSignalSpy Progress(&Export, &TAudioExport::Progress);
        Export.Start();
        QVERIFY(Finished.wait(Patience));
        QCOMPARE(Finished.front().at(0).toStringList(), QStringList());
        QCOMPARE(Finished.front().at(1).toBool(), false);
        QVERIFY(!Progress.isEmpty());
        QCOMPARE(Progress.back().at(0).toInt(), 1);
        const TAudio Slow = ReadAudio((Folder->Path() / "slower.wav").string());
        QCOMPARE(Slow.SampleRate, 48000);
        const std::vector<size_t> Onsets = RenderSongs::Onsets(Slow);
        QCOMPARE(Onsets.size(), size_t{2});
        QVERIFY(Onsets[1] >= 96000 && Onsets[1] < 96000 + 64); // two seconds in at half the tempo
        QVERIFY(RenderSongs::Onsets(ReadAudio((Folder->Path() / "muted.wav").string())).empty());
    }

    void aCancelledExportLeavesNoFile()
    {
        std::vector<TNote> Notes;
        for (int32_t Beat = 0; Beat < 200; ++Beat)
            Notes.push_back({Beat * Ppqn, 0, 60});
        const QString Long = SongFile("long.mid", Notes);
        TAudioExport Export({AudioExportRequest(Long, {}, Settings, {}, Choice), AudioExportRequest(Long, {}, Settings, {}, Choice)});
        QSignalSpy Finished(&Export, &TAudioExport::Finished);
        connect(&Export, &TAudioExport::Progress, &Export, &TAudioExport::Cancel);
        Export.Start();
        QVERIFY(Finished.wait(Patience));
        QCOMPARE(Finished.front().at(1).toBool(), true);
        QCOMPARE(AudioFiles(), QStringList());
    }
};

} // namespace

BIVOXA_APP_TEST(AudioExportTest)
#include "AudioExportTest.moc"
