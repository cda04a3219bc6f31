// The song information window over a Polish .kar in Windows-1250, then over a
// song that tells nothing; songs with endless headers are shown cut short.
#include "AppTest.h"

#include "KarFixture.h"
#include "midi/SongFixture.h"
#include "windows/uSongInfo.h"

#include <QLabel>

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
        QTest::newRow("one header of 60 KB") << 1 << 60000 << QStringList{QString(500, 'x') + "..."};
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
        QCOMPARE(Window.findChildren<QLabel*>().size(), 2 * 8); // every row but the key, the headers in one
    }
};

BIVOXA_APP_TEST(SongInfoWindowTest)

#include "SongInfoWindowTest.moc"
