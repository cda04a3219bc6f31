// The shared services: the message log, folders, the mail link and song durations.
#include "AppTest.h"

#include "support/TeskUtils.h"

// Every test works on the process-wide log list, log file name and message boxes, so init empties
// them and cleanup restores the state folder variable.
class UtilsTest : public QObject {
    Q_OBJECT

    // The log file goes into a folder of the scratch folder's.
    static void UseStateFolder(const QString& Name)
    {
        ::setenv("XDG_STATE_HOME", Scratch().filePath("state-" + Name).toUtf8().constData(), 1);
    }

    // QVERIFY here returns only from this helper when it fails, so the calling test keeps running;
    // Truncate replaces anything left from an earlier row.
    static void WriteFile(const QString& Path, const QByteArray& Bytes)
    {
        QFile File(Path);
        QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Bytes);
    }

    static QByteArray ReadFile(const QString& Path)
    {
        QFile File(Path);
        // A missing or unreadable file gives an empty array, so the startsWith and endsWith checks
        // fail instead of throwing.
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    // Read when the test object is built, before any test changes the variable, so cleanup can
    // write back the value from outside the tests.
    QByteArray SavedStateHome = qgetenv("XDG_STATE_HOME");

private slots:
    void init()
    {
        // Clearing the list and discarding pending boxes lets each test count from zero.
        LogList().clear();
        TakeBoxes();
    }
    // No other test's messages go to a log file.
    void cleanup()
    {
        LogFileName().clear();
        ::setenv("XDG_STATE_HOME", SavedStateHome.constData(), 1);
    }

    void messagesAreShownAndLoggedWithASeparator()
    {
        // Each message adds two log items, its text and a separator of 37 '=' signs, so the two
        // messages leave 4 items.
        QCOMPARE(MsgBox({"Jedna linia"}, "Tytuł", mbIconError), 1);
        MsgBox({"Pierwsza", "Druga"}, "Tytuł", mbIconError);
        QCOMPARE(LogList().size(), 4);
        QVERIFY(LogList()[0].endsWith(" : Jedna linia"));
        QVERIFY(!LogList()[0].contains("\r\n"));
        QCOMPARE(LogList()[1], QString(37, '='));
        // A message of several lines stays one log item, joined with CRLF, and the box shows the
        // same text.
        QVERIFY(LogList()[2].endsWith(" : Pierwsza\r\nDruga"));
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(2));
        QCOMPARE(Boxes[1].Text, QString("Pierwsza\r\nDruga"));
        QCOMPARE(Boxes[1].Caption, QString("Tytuł"));
    }

    void theLogKeepsItsNewestItems()
    {
        // Filling the list with "0" up to MaxLogLines - 1 leaves it full. The new message adds two
        // items, so "0" and "1" are dropped, "2" comes first, the message sits at MaxLogLines - 2
        // and its separator comes last.
        for (int I = 0; I < MaxLogLines; ++I)
            LogList().append(QString::number(I));
        MsgBox({"nowa"}, "x", mbIconError);
        QCOMPARE(LogList().size(), MaxLogLines);
        QCOMPARE(LogList().first(), QString("2"));
        QVERIFY(LogList()[MaxLogLines - 2].endsWith(" : nowa"));
    }

    void theLogFileIsInTheStateFolder_data()
    {
        QTest::addColumn<QByteArray>("StateHome"); // empty: not set
        QTest::addColumn<QString>("Expected");
        // Under the XDG base directory rules, a relative XDG_STATE_HOME is ignored like an unset
        // one, and ~/.local/state is used instead.
        const QString Home = QDir::homePath() + "/.local/state/Bivoxa/bivoxa.log";
        QTest::newRow("set") << QByteArray("/var/tmp/stan") << QString("/var/tmp/stan/Bivoxa/bivoxa.log");
        QTest::newRow("not set") << QByteArray() << Home;
        QTest::newRow("not absolute") << QByteArray("stan") << Home;
    }

    void theLogFileIsInTheStateFolder()
    {
        QFETCH(QByteArray, StateHome);
        QFETCH(QString, Expected);
        if (StateHome.isEmpty())
            ::unsetenv("XDG_STATE_HOME");
        else
            ::setenv("XDG_STATE_HOME", StateHome.constData(), 1);
        QCOMPARE(StateLogFileName(), Expected);
    }

    // What an earlier run logged is read at the start; each message is appended as it is logged.
    void theLogFileIsReadAtStartAndAppendedToAsMessagesAreLogged()
    {
        UseStateFolder("read");
        QVERIFY(QDir().mkpath(QFileInfo(StateLogFileName()).path()));
        // The lines end in CRLF, and the last line is in bytes that are not UTF-8; the expected
        // list below shows them read as "łód".
        WriteFile(StateLogFileName(), "01.02.2026 : Pierwsza\r\nDruga\r\n=====================================\r\n\xB3\xF3" "d\r\n");
        InitLogFile();
        QCOMPARE(LogFileName(), StateLogFileName());
        // Line ends are dropped, and each file line becomes one item.
        QCOMPARE(LogList(), (QStringList{"01.02.2026 : Pierwsza", "Druga", QString(37, '='), "łód"}));
        AddToLog("Trzecia\r\nCzwarta");
        const QByteArray Written = ReadFile(StateLogFileName());
        QVERIFY(Written.startsWith("01.02.2026 : Pierwsza\r\nDruga\r\n"));
        // New entries end in a bare line feed and are appended after the old contents.
        QVERIFY(Written.endsWith(" : Trzecia\nCzwarta\n=====================================\n"));
        LogList().clear();
        InitLogFile(); // the next start
        // On the next start the 4 old lines plus the message's two lines and its separator give 7
        // items, with the message's first line at index 4.
        QCOMPARE(LogList().size(), 7);
        QVERIFY(LogList()[4].endsWith(" : Trzecia"));
        QCOMPARE(LogList().mid(5), (QStringList{"Czwarta", QString(37, '=')}));
    }

    // The state folder is made at the first message.
    void aMissingLogFileStartsAnEmptyLogAndIsMadeAtTheFirstMessage()
    {
        // Neither level of the folder exists yet, and InitLogFile creates no file; AddToLog must
        // make the folders.
        UseStateFolder("missing/deeper");
        InitLogFile();
        QVERIFY(LogList().isEmpty());
        QVERIFY(!QFileInfo::exists(StateLogFileName()));
        AddToLog("Pierwsza");
        QVERIFY(ReadFile(StateLogFileName()).endsWith(" : Pierwsza\n=====================================\n"));
    }

    // A message that would take the file past 1 MB moves it to bivoxa.log.1, in
    // place of an older one; until then messages are appended.
    void theLogFileMovesAsideAtOneMegabyte()
    {
        UseStateFolder("rotate");
        QVERIFY(QDir().mkpath(QFileInfo(StateLogFileName()).path()));
        const QString Aside = StateLogFileName() + ".1";
        WriteFile(Aside, "starsza\n");
        // Full is MaxLogFileBytes - 199 bytes. A short message with its timestamp and 38-byte
        // separator still fits, but 200 y's cannot.
        const QByteArray Full = QByteArray(MaxLogFileBytes - 200, 'x') + '\n';
        WriteFile(StateLogFileName(), Full);
        InitLogFile();
        AddToLog("mieści się");
        QVERIFY(QFileInfo(StateLogFileName()).size() <= MaxLogFileBytes);
        QVERIFY(ReadFile(StateLogFileName()).startsWith(Full));
        QCOMPARE(ReadFile(Aside), QByteArray("starsza\n"));
        // This message would pass the limit, so the current file, with Full and the first message,
        // replaces the older bivoxa.log.1, and the message starts a fresh file under 300 bytes.
        AddToLog(QString(200, 'y'));
        QVERIFY(ReadFile(Aside).startsWith(Full));
        QVERIFY(ReadFile(Aside).contains(" : mieści się\n"));
        const QByteArray Fresh = ReadFile(StateLogFileName());
        QVERIFY(Fresh.endsWith(" : " + QByteArray(200, 'y') + "\n=====================================\n"));
        QVERIFY(Fresh.size() < 300);
    }

    // A log file grown past its size by other hands is read from its last
    // megabyte on: the whole lines there.
    void onlyTheLastMegabyteOfTheLogFileIsRead_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        QTest::addColumn<QStringList>("Expected");
        // Each Line is 1000 bytes including its line end.
        const QByteArray Line = QByteArray(999, 'x') + '\n';
        QTest::newRow("3 MB of lines of 1000 bytes")
            << Line.repeated(3000) << QStringList(MaxLogFileBytes / 1000, QString(999, 'x'));
        QTest::newRow("one line of 3 MB, then a short one")
            << QByteArray(3 * MaxLogFileBytes, 'x') + "\nostatnia\n" << QStringList{"ostatnia"};
        // With no line end at all, no line is whole, and the list stays empty.
        QTest::newRow("3 MB without a line end") << QByteArray(3 * MaxLogFileBytes, 'x') << QStringList{};
        QTest::newRow("a megabyte of lines is read whole")
            << Line.repeated(MaxLogFileBytes / 1000) << QStringList(MaxLogFileBytes / 1000, QString(999, 'x'));
    }

    void onlyTheLastMegabyteOfTheLogFileIsRead()
    {
        QFETCH(QByteArray, Bytes);
        QFETCH(QStringList, Expected);
        UseStateFolder("large");
        QVERIFY(QDir().mkpath(QFileInfo(StateLogFileName()).path()));
        WriteFile(StateLogFileName(), Bytes);
        // The list is cleared so that only what InitLogFile reads is compared.
        LogList().clear();
        InitLogFile();
        QCOMPARE(LogList(), Expected);
    }

    void foldersHaveNoTrailingSlash()
    {
        QCOMPARE(GetAppDataFolder(), Scratch().filePath("config"));
        QVERIFY(!GetMyDocumentsFolder().endsWith('/'));
        // 99 is not a known folder, so the result is an empty string.
        QCOMPARE(GetSpecialFolder(99), QString());
    }

    void mailLinksAreNotEncoded()
    {
        // The subject is not percent-encoded, and its spaces stay as they are.
        QCOMPARE(MailToLink("Bivoxa OEM 2009.1.0a", "a@b.c"), QString("mailto:a@b.c?subject=Bivoxa OEM 2009.1.0a"));
    }

    void mediaLengthIsTheTimeOfTheLastChannelEvent()
    {
        // A missing file or a file that is not a song gives 0 and raises no error.
        QCOMPARE(GetMediaLength(WriteScratchFile("eight.mid", SongBytes(8))), int64_t{4000}); // 8 quarters at 500 ms
        QCOMPARE(GetMediaLength(Scratch().filePath("missing.mid")), int64_t{0});
        QCOMPARE(GetMediaLength(WriteScratchFile("text.mid", "not a song")), int64_t{0});
    }
};

BIVOXA_APP_TEST(UtilsTest)
#include "UtilsTest.moc"
