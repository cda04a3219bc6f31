// File names as the system's bytes: any byte string comes back as it went in,
// valid UTF-8 reads as Qt reads it, and a song whose name is not UTF-8 is added,
// measured and played.
#include "AppTest.h"

#include "playlist/PlayListLoader.h"
#include "support/SystemPaths.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"

class SystemPathsTest : public QObject {
    Q_OBJECT

private slots:
    // Utf8 says whether the bytes are valid UTF-8. Valid rows must read as Qt reads them; the
    // others must be marked as holding foreign bytes, and every row must still return byte for
    // byte.
    void everyByteStringComesBack_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        QTest::addColumn<bool>("Utf8");
        QTest::newRow("ASCII") << QByteArray("/muzyka/song.mid") << true;
        QTest::newRow("Polish in UTF-8") << QByteArray("/muzyka/pi\xC5\x82ka.mid") << true;
        QTest::newRow("four-byte character") << QByteArray("/\xF0\x9F\x8E\xB5.mid") << true;
        // As the row name says, this valid UTF-8 turns into a QString whose low surrogate sits
        // inside a pair, and it must not count as a foreign byte.
        QTest::newRow("low half U+DC80 inside a pair") << QByteArray("/\xF0\x90\x82\x80.mid") << true;
        QTest::newRow("Windows-1250 byte") << QByteArray("/muzyka/pi\xB3ka.mid") << false;
        QTest::newRow("bytes side by side") << QByteArray("\xB3\xB3\xFF\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("/a\xC0\xAF" "b") << false;
        QTest::newRow("encoded surrogate") << QByteArray("/\xED\xA0\x80x") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("/\xF4\x90\x80\x80") << false;
        QTest::newRow("cut sequence at the end") << QByteArray("/nuty\xE2\x82") << false;
        // These three bytes are not valid UTF-8, and they must come back as exactly the same three
        // bytes.
        QTest::newRow("UTF-8 of U+DCB3 itself") << QByteArray("/\xED\xB2\xB3") << false;
    }

    void everyByteStringComesBack()
    {
        QFETCH(QByteArray, Bytes);
        QFETCH(bool, Utf8);
        // The round trip runs in both directions: PathFromSystem reads the bytes, and SystemPath
        // must give them back unchanged.
        const QString Path = PathFromSystem(Bytes);
        QCOMPARE(SystemPath(Path), Bytes);
        QCOMPARE(HoldsForeignBytes(Path), !Utf8);
        if (Utf8)
            QCOMPARE(Path, QString::fromUtf8(Bytes));
    }

    void argumentsAreReadAsTheSystemsBytes()
    {
        const char* const Words[] = {"/a/pi\xB3ka.mid", "/b/song.mid"};
        // The count and array take the form of main's arguments; the first word is not UTF-8 and
        // keeps its bytes, while the second reads as plain text.
        const QStringList Paths = PathsFromSystem(2, Words);
        QCOMPARE(Paths.size(), 2);
        QCOMPARE(SystemPath(Paths[0]), QByteArray(Words[0]));
        QCOMPARE(Paths[1], QString("/b/song.mid"));
    }

    void aRelativePathBecomesAbsoluteWithItsBytes()
    {
        // The working directory is restored before any comparison, because a failing QCOMPARE
        // returns from the test and would otherwise leave the scratch folder current for later
        // tests.
        const QString Saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Scratch().path()));
        // "nuty/.." collapses away while the byte that is not UTF-8 in the file name is kept.
        const QString Absolute = AbsolutePath(PathFromSystem("nuty/../pi\xB3ka.mid"));
        QDir::setCurrent(Saved);
        QCOMPARE(SystemPath(Absolute), SystemPath(Scratch().path()) + "/pi\xB3ka.mid");
        // Single-dot segments and doubled slashes are removed as well.
        QCOMPARE(AbsolutePath("/a/./b//c.mid"), QString("/a/b/c.mid"));
    }

    // A file's URL carries its bytes, so that a name that is not UTF-8 comes back from it.
    void fileUrlsCarryTheBytes_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        QTest::addColumn<QString>("Url");
        QTest::newRow("ASCII") << QByteArray("/muzyka/song.mid") << "file:///muzyka/song.mid";
        // Space, # and ? are percent-encoded as %20, %23 and %3F, so they cannot be read as URL
        // syntax.
        QTest::newRow("space and marks") << QByteArray("/a b/#1?.mid") << "file:///a%20b/%231%3F.mid";
        QTest::newRow("Polish in UTF-8") << QByteArray("/pi\xC5\x82ka.mid") << "file:///pi%C5%82ka.mid";
        // A byte that is not UTF-8 is percent-encoded on its own, which lets PathOfFileUrl restore
        // the exact byte.
        QTest::newRow("Windows-1250 byte") << QByteArray("/pi\xB3ka.mid") << "file:///pi%B3ka.mid";
    }

    void fileUrlsCarryTheBytes()
    {
        QFETCH(QByteArray, Bytes);
        QFETCH(QString, Url);
        QCOMPARE(FileUrl(PathFromSystem(Bytes)), Url);
        QCOMPARE(SystemPath(PathOfFileUrl(Url)), Bytes);
    }

    void onlyFileUrlsOfThisMachineNamePaths_data()
    {
        QTest::addColumn<QString>("Url");
        // An empty Path means the URL is refused.
        QTest::addColumn<QString>("Path"); // empty: none
        QTest::newRow("no authority") << "file:/a/b.mid" << "/a/b.mid";
        // The localhost authority counts as this machine, the same as no authority.
        QTest::newRow("localhost") << "file://localhost/a/b.mid" << "/a/b.mid";
        QTest::newRow("scheme in capitals") << "FILE:///a/b.mid" << "/a/b.mid";
        QTest::newRow("dot segments") << "file:///a/./c/../b.mid" << "/a/b.mid";
        QTest::newRow("another host") << "file://serwer/a/b.mid" << "";
        QTest::newRow("another scheme") << "https://example.com/a/b.mid" << "";
        QTest::newRow("a bare path") << "/a/b.mid" << "";
        QTest::newRow("a query") << "file:///a/b.mid?v=1" << "";
        QTest::newRow("a fragment") << "file:///a/b.mid#1" << "";
        // %00 would decode to a zero byte, which no system path can hold.
        QTest::newRow("a zero byte") << "file:///a/b%00.mid" << "";
        QTest::newRow("nothing") << "" << "";
    }

    void onlyFileUrlsOfThisMachineNamePaths()
    {
        QFETCH(QString, Url);
        QFETCH(QString, Path);
        QCOMPARE(PathOfFileUrl(Url), Path);
    }

    void aSongNamedInAnotherEncodingIsAddedMeasuredAndPlayed()
    {
        // The file is created under a name whose bytes are not UTF-8; the settings file is removed
        // so the window starts without saved state.
        const QString Song = WriteRawNamedFile("pi\xB3ka.mid", SongBytes(4));
        QVERIFY(!Song.isEmpty());
        QVERIFY(IsRegularFile(Song));
        QFile::remove(SettingsFileName());
        const auto Main = NewMainWindow();
        TfrmMain& Window = *Main;
        Window.show();
        ChoosePorts(Window, 1, 2);
        Window.AddFiles({Song}, false);
        QCOMPARE(Window.PlayList().Count(), 1);
        // Durations are measured by the playlist loader, which is waited on here; SongBytes(4) is
        // four quarters at 500 ms each, so 2000 ms.
        Window.PlayListLoader().WaitForDurations();
        QCOMPARE(Window.PlayList().Items(0)->Duration, int64_t{2000});
        Window.acPlayExecute();
        // The player state is checked only after the transport has processed its messages.
        Window.Transport().ProcessMessages();
        QCOMPARE(Window.Player()->State(), pbPlaying);
        // No message box may have been raised, for example one about a file that cannot be opened.
        QVERIFY(TakeBoxes().empty());
    }
};

BIVOXA_APP_TEST(SystemPathsTest)
#include "SystemPathsTest.moc"
