// The song information window over a Polish .kar in Windows-1250, then over a
// song that tells nothing.
#include "AppTest.h"

#include "KarFixture.h"
#include "midi/SongFixture.h"
#include "windows/uSongInfo.h"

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
};

BIVOXA_APP_TEST(SongInfoWindowTest)

#include "SongInfoWindowTest.moc"
