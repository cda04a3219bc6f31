// The song information window over a Polish .kar in Windows-1250, then over a
// song that tells nothing; songs with endless headers are shown cut short.
#include "AppTest.h"

#include "KarFixture.h"
#include "SmfBytes.h"
#include "midi/SongFixture.h"
#include "windows/uSongInfo.h"

#include <QLabel>

namespace {

// A song of one track for each entry: the track names its port (-1: none) and plays a note on each of its channels.
QString SongOfPorts(const QString& Name, const std::vector<std::pair<int, std::vector<uint8_t>>>& Tracks)
{
    // Each entry in Tracks becomes one track chunk appended after this header, so the header's
    // track count must equal Tracks.size().
    TBytes File = Header(1, static_cast<uint16_t>(Tracks.size()), 96);
    for (const auto& [Port, Channels] : Tracks) {
        TBytes Events;
        // A port below zero leaves out the standard 0xFF 0x21 MIDI port meta event, so that track
        // names no port.
        if (Port >= 0)
            Events = {0x00, 0xFF, 0x21, 0x01, static_cast<uint8_t>(Port)};
        // Each channel gets a note 60 on at delta 0 and off 0x60 (96) ticks later, so the track
        // plays its channels one after another.
        for (const uint8_t Channel : Channels)
            Events.insert(Events.end(), {0x00, static_cast<uint8_t>(0x90 | Channel), 60, 100, 0x60, static_cast<uint8_t>(0x80 | Channel), 60, 0});
        const TBytes Chunk = Track(Events);
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    // The returned string is what the port tests later pass to ShowSongFile.
    return WriteScratchFile(Name + ".mid", File);
}

} // namespace

class SongInfoWindowTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatTheSongTellsAndLeavesOutWhatItDoesNot()
    {
        TfrmSongInfo Window;
        Window.ShowSong(ReadSongInfo(*SongFrom(PolishKar())));
        const QList<QPair<QString, QString>> KarFields = {
            {"Tytuł", "Wlazł kotek"}, {"Karaoke", "Wlazł kotek\nLudowa"}, {"Opis", "przedszkole"},
            {"Prawa autorskie", "© 2026 Małgorzata"}, {"Tempo", "100,0 BPM"}, {"Metrum", "3/4"},
            {"Tonacja", "F-dur"}, {"Ścieżki", "3"}, {"Zdarzenia", "34"},
        };
        for (const auto& [Caption, Text] : KarFields)
            QCOMPARE(Window.Field(Caption), Text);

        // An empty TSongInfo still shows 120,0 BPM and 4/4, while the text fields stay blank and
        // Ścieżki shows 0.
        Window.ShowSong(TSongInfo{});
        const QList<QPair<QString, QString>> EmptyFields = {
            {"Tytuł", ""}, {"Karaoke", ""}, {"Opis", ""}, {"Prawa autorskie", ""}, {"Tempo", "120,0 BPM"},
            {"Metrum", "4/4"}, {"Tonacja", ""}, {"Ścieżki", "0"},
        };
        for (const auto& [Caption, Text] : EmptyFields)
            QCOMPARE(Window.Field(Caption), Text);
    }

    void showsAtMostFiftyHeadersOfAtMostFiveHundredCharacters_data()
    {
        QTest::addColumn<int>("Headers");
        QTest::addColumn<int>("HeaderLength");
        QTest::addColumn<QStringList>("Expected"); // the Karaoke lines, the long ones by their length
        QTest::newRow("100,000 short headers")
            << 100000 << 1 << QStringList(50, "x") + QStringList{"... i jeszcze 99950"};
        // A single 60,000-character header is cut to its first 500 characters, with "..."
        // appended.
        QTest::newRow("one header of 60 KB") << 1 << 60000 << QStringList{QString(500, 'x') + "..."};
        // Exactly 50 headers of exactly 500 characters hit neither limit, so nothing is shortened.
        QTest::newRow("fifty headers of 500 characters are shown whole")
            << 50 << 500 << QStringList(50, QString(500, 'x'));
    }

    void showsAtMostFiftyHeadersOfAtMostFiveHundredCharacters()
    {
        QFETCH(int, Headers);
        QFETCH(int, HeaderLength);
        QFETCH(QStringList, Expected);
        const std::string Header(static_cast<size_t>(HeaderLength), 'x');
        TTrackWriter Track;
        Track.Meta(0, 0x03, Header).Meta(0, 0x02, Header).Text(0, "@I" + Header);
        TTrackWriter MoreHeaders; // a track holds at most 100,000 events
        for (int Index = 0; Index < Headers; ++Index)
            (Index % 2 == 0 ? Track : MoreHeaders).Text(0, "@T" + Header);
        TfrmSongInfo Window;
        Window.ShowSong(ReadSongInfo(*SongFrom(SongOfTracks({Track, MoreHeaders}))));

        QCOMPARE(Window.Field("Karaoke").split('\n'), Expected);
        for (const char* Caption : {"Tytuł", "Prawa autorskie", "Opis"})
            QCOMPARE(Window.Field(Caption), Expected.size() == 1 ? Expected[0] : QString(HeaderLength, 'x'));
        // The label count stays fixed however many headers there are, because all of them go into
        // the single Karaoke value.
        QCOMPARE(Window.findChildren<QLabel*>().size(), 2 * 8); // every row but the key, the headers in one
    }

    void showsThePortsASongNamesItsChannelsAndWhetherItPlaysOnThem_data()
    {
        using TTracks = std::vector<std::pair<int, std::vector<uint8_t>>>;
        QTest::addColumn<QString>("Song");
        QTest::addColumn<bool>("Option");
        QTest::addColumn<QString>("Ports");
        QTest::addColumn<QString>("Channels");
        QTest::addColumn<QString>("OwnPorts");
        const QString TwoPorts = SongOfPorts("two", TTracks{{0, {0, 1}}, {1, {0}}});
        // Channels 0 and 1 on port 0 plus channel 0 on port 1 give 3, so the same channel on two
        // ports counts twice.
        QTest::newRow("two ports, option on") << TwoPorts << true << "0 (Port A), 1 (Port B)" << "3" << "tak";
        // With the option off, the answer is still "nie", but its reason points to the option.
        QTest::newRow("two ports, option off") << TwoPorts << false << "0 (Port A), 1 (Port B)" << "3" << "nie (opcja";
        // When a song names only one port, the answer is "nie" because of the song itself, even
        // with the option on.
        QTest::newRow("one port named") << SongOfPorts("one", TTracks{{0, {0, 9}}, {0, {1}}}) << true << "0 (Port A)" << "3"
                                        << "nie (utwór";
        // Port 9 is listed under its number but labelled Port A. The third track has no port event
        // and still plays channel 2.
        QTest::newRow("a port beyond H plays on A") << SongOfPorts("beyond", TTracks{{0, {0}}, {9, {0}}, {-1, {2}}}) << true
                                                    << "0 (Port A), 9 (Port A)" << "3" << "tak";
        QTest::newRow("no port events") << SongOfPorts("none", TTracks{{-1, {0, 1}}}) << true << "" << "2" << "";
    }

    void showsThePortsASongNamesItsChannelsAndWhetherItPlaysOnThem()
    {
        QFETCH(QString, Song);
        QFETCH(bool, Option);
        QFETCH(QString, Ports);
        QFETCH(QString, Channels);
        QFETCH(QString, OwnPorts);
        TfrmSongInfo Window;
        // ShowSongFile returns false when it cannot show the file, which would end the row here.
        QVERIFY(Window.ShowSongFile(Song, Option));
        QCOMPARE(Window.Field("Porty utworu"), Ports);
        QCOMPARE(Window.Field("Kanały"), Channels);
        const QString Answer = Window.Field("Gra na portach utworu");
        // Only the start of the answer is fixed. On failure, the full text is printed.
        QVERIFY2(OwnPorts.isEmpty() ? Answer.isEmpty() : Answer.startsWith(OwnPorts), qPrintable(Answer));
    }
};

BIVOXA_APP_TEST(SongInfoWindowTest)

#include "SongInfoWindowTest.moc"
