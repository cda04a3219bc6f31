// The playlist model on its own, without any window: entries, the current row
// through deletions and shuffles, played marks and .dpp files, and what its
// views hear: rows inserted and removed, rows that change, a selection that
// stays with its entry.
#include "AppTest.h"

#include "MemoryText.h"
#include "playlist/PlayListModel.h"
#include "platform/ProfileFile.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace {

// Collects each listed song's FileName in list order, so QCOMPARE can check a list that
// LoadFromFile returns before it joins any model. An empty list gives an empty QStringList.
QStringList NamesOf(const TListedSongs& Songs)
{
    QStringList Names;
    for (const TListedSong& Song : Songs)
        Names << Song.FileName;
    return Names;
}

} // namespace

// All slots share one TPlayListModel and one Events log. init empties both before every test, so
// rows, serials and signals from one test never reach the next.
class PlayListModelTest : public QObject {
    Q_OBJECT
    QStringList Songs;
    // Kept for the whole run because the tester and the signal connections are attached to it only
    // once, in initTestCase. A fresh model per test would have neither.
    TPlayListModel PlayList;
    std::unique_ptr<QAbstractItemModelTester> Tester; // checks every change against the model's own rules
    // Each entry is a short text built by the lambdas in initTestCase, such as "insert 1 2" or
    // "change 0 2 played". Tests compare the whole list, so both the number and the order of
    // signals are checked.
    QStringList Events; // what a view was told

    void Fill(int Count)
    {
        for (int I = 0; I < Count; ++I)
            QVERIFY(PlayList.Add(Songs[I], 100 + static_cast<uint64_t>(I)));
        Events.clear();
    }

private slots:
    // Makes six distinct song files, model1.mid to model6.mid, each with its own SongBytes
    // content. Tests index them as Songs[0] to Songs[5].
    void initTestCase()
    {
        for (int I = 1; I <= 6; ++I)
            Songs << WriteScratchFile(QString("model%1.mid").arg(I), SongBytes(I));
        // The tester is attached before any test runs. In QtTest mode a broken model rule fails
        // the running test instead of aborting the whole run.
        Tester = std::make_unique<QAbstractItemModelTester>(&PlayList, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Each insert or remove is logged with its first and last row, so a batch shows up as one
        // entry spanning several rows.
        connect(&PlayList, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int First, int Last) { Events << QString("insert %1 %2").arg(First).arg(Last); });
        connect(&PlayList, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int First, int Last) { Events << QString("remove %1 %2").arg(First).arg(Last); });
        connect(&PlayList, &QAbstractItemModel::layoutChanged, this, [this] { Events << "layout"; });
        // The roles are mapped to short names and joined with commas. One dataChanged over rows 0
        // to 2 for PlayedRole logs "change 0 2 played". A role outside the three named ones logs
        // as "other".
        connect(&PlayList, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& First, const QModelIndex& Last, const QList<int>& Roles) {
            QStringList Names;
            for (int Role : Roles)
                Names << QString(Role == TPlayListModel::DurationTextRole ? "duration"
                        : Role == TPlayListModel::CurrentRole             ? "current"
                        : Role == TPlayListModel::PlayedRole              ? "played"
                                                                          : "other");
            Events << QString("change %1 %2 %3").arg(First.row()).arg(Last.row()).arg(Names.join(','));
        });
    }
    // Clear emits a remove for any rows left by the previous test, so Events is emptied after it.
    // The name goes back to DefaultPlayListName, which the save tests expect to find written when
    // they set none.
    void init()
    {
        PlayList.Clear();
        PlayList.SetName(DefaultPlayListName);
        Events.clear();
    }

    // Add refuses a path that does not exist and a folder, returning false with no row and no
    // signal. The serial passed in is stored on the item and found again by RowOfSerial, which
    // gives -1 for an unknown serial. Items gives nullptr for any row outside 0 to Count-1.
    void onlyExistingFilesAreAddedAndTheViewIsTold()
    {
        QVERIFY(PlayList.Add(Songs[0], 7));
        QVERIFY(!PlayList.Add(Scratch().filePath("missing.mid"), 8));
        QVERIFY(!PlayList.Add(Scratch().path(), 9)); // a folder
        QCOMPARE(FileNames(PlayList), QStringList{Songs[0]});
        QCOMPARE(PlayList.Items(0)->Serial, uint64_t(7));
        QCOMPARE(PlayList.RowOfSerial(7), 0);
        QCOMPARE(PlayList.RowOfSerial(8), -1);
        QVERIFY(PlayList.Items(1) == nullptr);
        QVERIFY(PlayList.Items(-1) == nullptr);
        // One insert only: the two refused adds emit nothing.
        QCOMPARE(Events, QStringList{"insert 0 0"});
    }

    void aBatchKeepsItsFilesInOrderAndIsToldInOneEvent()
    {
        QVERIFY(PlayList.Add(Songs[0], 1));
        QStringList Asked;
        // The callback is asked once for each file that joins, in order. Asked grows to 1 and then
        // 2, so the serials are 11 and 12, and Songs[2] gets 12. The two refused paths never reach
        // the callback.
        const int Added = PlayList.Add({Songs[1], Scratch().filePath("missing.mid"), Scratch().path(), Songs[2]},
            [&Asked](const QString& Path) {
                Asked << Path;
                return uint64_t(10 + Asked.size());
            });
        QCOMPARE(Added, 2);
        QCOMPARE(Asked, (QStringList{Songs[1], Songs[2]})); // serials only for what joins
        QCOMPARE(FileNames(PlayList), (QStringList{Songs[0], Songs[1], Songs[2]}));
        QCOMPARE(PlayList.RowOfSerial(12), 2);
        // The two joining files arrive as one insert of rows 1 to 2, even though refused paths lay
        // between them in the batch.
        QCOMPARE(Events, (QStringList{"insert 0 0", "insert 1 2"}));
        // A batch in which nothing joins returns 0 and emits no insert at all.
        QCOMPARE(PlayList.Add(QStringList{Scratch().filePath("missing.mid")}, [](const QString&) { return uint64_t(0); }), 0);
        QCOMPARE(Events.size(), 2); // nothing joined: no event
    }

    void aRelativePathIsKeptAbsolute()
    {
        // The working directory is changed so that the bare file name resolves to Songs[1]. It is
        // restored before any QVERIFY, so a failing check cannot leave the rest of the run in
        // another folder.
        const QString Started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFileInfo(Songs[1]).path()));
        const bool Added = PlayList.Add(QFileInfo(Songs[1]).fileName(), 1);
        QDir::setCurrent(Started);
        QVERIFY(Added);
        // The stored name is the canonical absolute path, not the relative name that was passed
        // in.
        QCOMPARE(FileNames(PlayList), QStringList{QFileInfo(Songs[1]).canonicalFilePath()});
    }

    void aRelativePathKeepsBytesThatAreNotUtf8()
    {
        // The file is created through the system call with raw bytes, because its name holds a
        // byte that is not valid UTF-8 on its own. PathFromSystem and SystemPath convert between
        // those bytes and QString.
        const QByteArray Folder = SystemPath(Scratch().path());
        QVERIFY(::close(::open((Folder + "/pi\xB3ka.mid").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) == 0);
        const QString Started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Scratch().path()));
        // The "./" prefix is resolved against the scratch folder. The comparison below shows that
        // the stored name maps back to exactly the same bytes.
        const bool Added = PlayList.Add(PathFromSystem("./pi\xB3ka.mid"), 1);
        QDir::setCurrent(Started);
        ::unlink((Folder + "/pi\xB3ka.mid").constData());
        QVERIFY(Added);
        QCOMPARE(SystemPath(PlayList.Items(0)->FileName), Folder + "/pi\xB3ka.mid");
    }

    void deletingKeepsTheCurrentEntry_data()
    {
        // The current entry starts at row 2 of four. Deleting row 0 shifts it to row 1, deleting
        // row 2 leaves no current entry (-1), deleting row 3 leaves it at row 2, and row 9 does
        // not exist, so nothing changes.
        QTest::addColumn<int>("Deleted");
        QTest::addColumn<int>("Current"); // after deleting; the current entry was row 2
        QTest::newRow("a row above") << 0 << 1;
        QTest::newRow("the current row") << 2 << -1;
        QTest::newRow("a row below") << 3 << 2;
        QTest::newRow("no such row") << 9 << 2;
    }

    void deletingKeepsTheCurrentEntry()
    {
        QFETCH(int, Deleted);
        QFETCH(int, Current);
        Fill(4);
        PlayList.SetCurrentIndex(2);
        Events.clear();
        PlayList.Delete(Deleted);
        QCOMPARE(PlayList.CurrentIndex(), Current);
        if (Current >= 0)
            QCOMPARE(PlayList.Items(Current)->FileName, Songs[2]);
        // Rows 0 to 3 exist in a four-row list. Deleting one leaves three rows and one remove
        // event for that row, while row 9 leaves four rows and no event.
        QCOMPARE(PlayList.Count(), Deleted < 4 ? 3 : 4);
        QCOMPARE(Events, Deleted < 4 ? QStringList{QString("remove %1 %1").arg(Deleted)} : QStringList());
        // CurrentRole is true on the current row only. After the current row is deleted, no row
        // reports it.
        for (int Row = 0; Row < PlayList.Count(); ++Row)
            QCOMPARE(PlayList.data(PlayList.index(Row), TPlayListModel::CurrentRole).toBool(), Row == Current);
    }

    void clearingRemovesEveryRowAtOnce()
    {
        Fill(4);
        PlayList.SetCurrentIndex(1);
        Events.clear();
        // Clear resets the current row to -1 and forgets the serials, so 101, once row 1, is no
        // longer found. The four rows go in one remove of rows 0 to 3.
        PlayList.Clear();
        QCOMPARE(PlayList.Count(), 0);
        QCOMPARE(PlayList.CurrentIndex(), -1);
        QCOMPARE(PlayList.RowOfSerial(101), -1);
        QCOMPARE(Events, QStringList{"remove 0 3"});
    }

    void shuffleKeepsTheCurrentEntryOnTopAndTheViewFollows()
    {
        Fill(6);
        PlayList.SetCurrentIndex(3);
        // These persistent indexes are made before the shuffle, so Held[Row] points at Songs[Row].
        // After the shuffle each one must still read that same song, which shows the model moves
        // persistent indexes along with their entries.
        std::vector<QPersistentModelIndex> Held; // as a view holds its current and selected rows
        for (int Row = 0; Row < 6; ++Row)
            Held.emplace_back(PlayList.index(Row));
        Events.clear();
        PlayList.Shuffle();
        QCOMPARE(PlayList.CurrentIndex(), 0);
        QCOMPARE(PlayList.Items(0)->FileName, Songs[3]);
        QVERIFY(PlayList.data(PlayList.index(0), TPlayListModel::CurrentRole).toBool());
        const QStringList After = FileNames(PlayList);
        // The shuffled list holds the same files as before, with the current one, Songs[3], moved
        // to row 0.
        QCOMPARE(std::set<QString>(After.begin(), After.end()), std::set<QString>(Songs.begin(), Songs.end()));
        // A shuffle is announced only as a layout change, with no removes or inserts, so views
        // keep their indexes.
        QCOMPARE(Events, QStringList{"layout"});
        for (int Row = 0; Row < 6; ++Row)
            QCOMPARE(PlayList.data(Held[static_cast<size_t>(Row)], TPlayListModel::FileNameRole).toString(), Songs[Row]);
        // The serial lookup is rebuilt after the shuffle: each row's serial leads back to that
        // row.
        for (int Row = 0; Row < 6; ++Row)
            QCOMPARE(PlayList.RowOfSerial(PlayList.Items(Row)->Serial), Row);
    }

    // Without a current song nothing else moves the selection: it stays on its entry.
    void theSelectionStaysWithItsEntry()
    {
        Fill(6);
        // A selection model attached straight to the playlist, with row 3 (Songs[3]) selected and
        // current, as a view would hold it.
        QItemSelectionModel Selection(&PlayList);
        Selection.setCurrentIndex(PlayList.index(3), QItemSelectionModel::ClearAndSelect);
        // Returns an empty string unless exactly one row is selected and it is also the current
        // index. That way a selection that splits, grows or drifts from the current index fails
        // the comparison too.
        const auto SelectedSong = [&] {
            const QModelIndexList Rows = Selection.selectedRows();
            if (Rows.size() != 1 || Rows[0] != Selection.currentIndex())
                return QString();
            return PlayList.data(Rows[0], TPlayListModel::FileNameRole).toString();
        };
        for (int Shuffle = 0; Shuffle < 10; ++Shuffle) { // a selection left on its row would meet another entry
            PlayList.Shuffle();
            QCOMPARE(SelectedSong(), Songs[3]);
        }
        // Deletes a row other than the selected one: row 0, or row 1 when the selection sits on
        // row 0. The selection must follow its entry to its new row.
        PlayList.Delete(Selection.currentIndex().row() == 0 ? 1 : 0);
        QCOMPARE(SelectedSong(), Songs[3]);
        // Deleting the selected row itself leaves nothing selected.
        PlayList.Delete(Selection.currentIndex().row());
        QVERIFY(!Selection.hasSelection());
    }

    void shuffleWithoutACurrentEntryKeepsEveryEntry()
    {
        Fill(5);
        // With no current entry the shuffle does not set one: CurrentIndex stays -1, and the same
        // five files remain.
        PlayList.Shuffle();
        QCOMPARE(PlayList.CurrentIndex(), -1);
        const QStringList After = FileNames(PlayList);
        QCOMPARE(std::set<QString>(After.begin(), After.end()), std::set<QString>(Songs.begin(), Songs.begin() + 5));
    }

    void clearingPlayedMarks()
    {
        Fill(3);
        PlayList.MarkPlayed(0);
        PlayList.MarkPlayed(2);
        // Clears the marks on every row, both the marked rows 0 and 2 and the unmarked row 1.
        PlayList.ClearPlayedMarks();
        for (int Row = 0; Row < 3; ++Row)
            QVERIFY(!PlayList.Items(Row)->Played);
    }

    // The delegate draws from the rows' data: each change reaches the rows it changes, and only those.
    void changedRowsAreToldWithWhatChanged()
    {
        Fill(3);
        // The steps produce, in order: duration on row 1; nothing for row 7, which does not exist;
        // current on row 1; then, on the move to row 2, current on the old row 1 before the new
        // row 2; played on row 0; and one played change spanning all three rows for
        // ClearPlayedMarks, even though only row 0 was marked.
        PlayList.SetDuration(1, 2501);
        PlayList.SetDuration(7, 1000); // no such row: an entry deleted before its duration came
        PlayList.SetCurrentIndex(1);
        PlayList.SetCurrentIndex(2);
        PlayList.MarkPlayed(0);
        PlayList.ClearPlayedMarks();
        QCOMPARE(Events, (QStringList{"change 1 1 duration", "change 1 1 current", "change 1 1 current", "change 2 2 current",
                             "change 0 0 played", "change 0 2 played"}));
        const QModelIndex Row = PlayList.index(1);
        // 2501 ms is just past two and a half seconds, so it rounds up to 3 seconds.
        QCOMPARE(PlayList.data(Row, TPlayListModel::DurationTextRole).toString(), QString("00:03"));
        // The display role is the file name without its folder or its .mid extension.
        QCOMPARE(PlayList.data(Row).toString(), QString("model2"));
        QCOMPARE(PlayList.data(Row, TPlayListModel::FileNameRole).toString(), Songs[1]);
        QVERIFY(!PlayList.data(Row, TPlayListModel::CurrentRole).toBool());
        QVERIFY(PlayList.data(PlayList.index(2), TPlayListModel::CurrentRole).toBool());
        PlayList.MarkPlayed(1);
        QVERIFY(PlayList.data(Row, TPlayListModel::PlayedRole).toBool());
    }

    void savingOverAnExistingFileKeepsOtherSections()
    {
        // The file already holds an [Extra] section and a [Files] section with keys Item0, Item1,
        // Item7 and Other. After saving, [Extra] is kept as it was, a [PlayList] section with the
        // name comes next, and [Files] holds only Item0 to Item2, one per row. The old keys are
        // gone. Lines end in CRLF.
        const QString Path = WriteScratchFile("model.dpp", "[Extra]\r\nKey=1\r\n[Files]\r\nItem0=a\r\nItem1=b\r\nItem7=c\r\nOther=d\r\n");
        Fill(3);
        PlayList.SetName("Moja lista");
        PlayList.SaveToFile(Path);
        QFile File(Path);
        QVERIFY(File.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(File.readAll()), QString("[Extra]\r\nKey=1\r\n[PlayList]\r\nName=Moja lista\r\n[Files]\r\n"
                                                            "Item0=%1\r\nItem1=%2\r\nItem2=%3\r\n")
                                                        .arg(Songs[0], Songs[1], Songs[2]));
        TPlayListModel Loaded;
        QSignalSpy Named(&Loaded, &TPlayListModel::NameChanged);
        uint64_t Serial = 0;
        // LoadFromFile only returns the listed songs, and Add takes them with serials 1, 2, 3. The
        // name read from the file is set during the load and announced once through NameChanged.
        Loaded.Add(Loaded.LoadFromFile(Path), [&](const QString&) { return ++Serial; });
        QCOMPARE(Loaded.Name(), QString("Moja lista"));
        QCOMPARE(Named.size(), 1); // the window's caption follows the name
        QCOMPARE(Named[0][0].toString(), QString("Moja lista"));
        QCOMPARE(FileNames(Loaded), (QStringList{Songs[0], Songs[1], Songs[2]}));
    }

    // Each entry that differs from a song opened afresh has its section after "Files",
    // with only the keys that differ; the sections of the list saved over before go.
    void entriesRememberInSectionsOfTheirOwn()
    {
        const QString Path = WriteScratchFile("remembered.dpp",
            "[Extra]\r\nKey=1\r\n[Files]\r\nItem0=a\r\nItem1=b\r\n[Item1]\r\nTempo=50\r\n[item7]\r\nLoop=1\r\n");
        Fill(3);
        // Bits 3 and 9 of the mask are written as Muted=4,10, so bit n stands for channel n + 1.
        // The loop runs from 1920 to 7680 and is on, and the encoding is written as SHIFT_JIS.
        const TSongMemory Full{85, -2, 1u << 3 | 1u << 9, {1920, 7680, true}, TTextEncoding::ShiftJis};
        TSongMemory Shifted;
        Shifted.Transpose = 3;
        Shifted.Loop.StartTick = 0; // A at the song's start is a mark, not the default
        PlayList.SetMemory(0, Full);
        PlayList.SetMemory(2, Shifted);
        // SaveToFile gives an empty optional on success, hence the negation.
        QVERIFY(!PlayList.SaveToFile(Path));
        QFile File(Path);
        QVERIFY(File.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(File.readAll()),
            QString("[Extra]\r\nKey=1\r\n[PlayList]\r\nName=%4\r\n[Files]\r\nItem0=%1\r\nItem1=%2\r\nItem2=%3\r\n"
                    "[Item0]\r\nTempo=85\r\nTranspose=-2\r\nMuted=4,10\r\nLoopStart=1920\r\nLoopEnd=7680\r\nLoop=1\r\nEncoding=SHIFT_JIS\r\n"
                    "[Item2]\r\nTranspose=3\r\nLoopStart=0\r\n")
                .arg(Songs[0], Songs[1], Songs[2], DefaultPlayListName));
        TPlayListModel Loaded;
        // Each entry gets serial 1. Only the count and the memories are checked here.
        Loaded.Add(Loaded.LoadFromFile(Path), [](const QString&) { return uint64_t(1); });
        QCOMPARE(Loaded.Count(), 3);
        QCOMPARE(MemoryText(Loaded.Items(0)->Memory), MemoryText(Full));
        // Row 1 had no section of its own, so it reads back as the default memory.
        QCOMPARE(MemoryText(Loaded.Items(1)->Memory), QString("default"));
        QCOMPARE(MemoryText(Loaded.Items(2)->Memory), QString("transpose 3, A 0"));
    }

    // A section belongs to the k-th key of "Files" in file order, whatever the keys are called.
    void aSectionBelongsToItsPlaceAmongTheFiles()
    {
        // The [Item1] section comes before [Files] and applies to the second key, Song, so it sets
        // tempo 90 on Songs[1]. [ITEM2], in capitals, applies to the third key, item0, whose song
        // is Songs[2]. The first key, Item2, has no section matching it by place, so Songs[0]
        // stays default.
        const QString Path = WriteScratchFile("places.dpp",
            QString("[Item1]\r\nTempo=90\r\n[Files]\r\nItem2=%1\r\nSong=%2\r\nitem0=%3\r\n[ITEM2]\r\nMuted=16\r\n")
                .arg(Songs[0], Songs[1], Songs[2])
                .toUtf8());
        TPlayListModel Loaded;
        const TListedSongs Listed = Loaded.LoadFromFile(Path);
        QCOMPARE(NamesOf(Listed), (QStringList{Songs[0], Songs[1], Songs[2]}));
        QCOMPARE(MemoryText(Listed[0].Memory), QString("default"));
        QCOMPARE(MemoryText(Listed[1].Memory), QString("tempo 90"));
        QCOMPARE(MemoryText(Listed[2].Memory), QString("muted 16"));
    }

    // A hand-edited or damaged section: what can be read is, the rest is left at its
    // default with a line in the log for each value left out.
    void malformedValuesAreLeftOutWithALineInTheLog_data()
    {
        QTest::addColumn<QByteArray>("Section");
        QTest::addColumn<QString>("Memory");
        QTest::addColumn<QStringList>("Logged"); // the keys named in the log
        // Every key at once, each within its range, read back as written.
        QTest::newRow("all there") << QByteArray("Tempo=85\r\nTranspose=-2\r\nMuted=4,10\r\nLoopStart=1920\r\nLoopEnd=7680\r\nLoop=1\r\nEncoding=KOI8-R")
                                   << "tempo 85, transpose -2, muted 4 10, A 1920, B 7680, loop, KOI8-R" << QStringList{};
        // Keys match in any case, a plus sign and blanks are accepted, and muted channels are
        // sorted with duplicates dropped (10, 4, 4 becomes 4 10). Loop=0 is simply off. A key
        // repeated later in the section, here Muted=1, is not used and not logged.
        QTest::newRow("as a hand writes it") << QByteArray("transpose=+3\r\nMUTED= 10 , 4,4\r\nLoop=0\r\nMuted=1")
                                             << "transpose 3, muted 4 10" << QStringList{};
        QTest::newRow("no channel") << QByteArray("Muted=") << "default" << QStringList{};
        // Tempo 201 is refused and 24 is refused, while 25 is taken in a row below, so the
        // accepted tempo stops short of both ends. A refused value does not stop the keys after it
        // from being read.
        QTest::newRow("tempo above the range") << QByteArray("Tempo=201\r\nTranspose=2") << "transpose 2" << QStringList{"Tempo=201"};
        QTest::newRow("tempo below the range") << QByteArray("Tempo=24") << "default" << QStringList{"Tempo=24"};
        // A transposition of -13 goes past an octave and is refused.
        QTest::newRow("transposition past an octave") << QByteArray("Transpose=-13\r\nTempo=25") << "tempo 25"
                                                      << QStringList{"Transpose=-13"};
        // The log follows a fixed key order, not the order of the section: LoopStart is logged
        // before Loop although Loop comes first in the file. The second, empty Tempo is a repeat
        // and adds no line.
        QTest::newRow("not whole numbers") << QByteArray("Tempo=85.5\r\nTranspose=dwa\r\nLoop=tak\r\nLoopStart=0x10\r\nTempo=")
                                           << "default" << QStringList{"Tempo=85.5", "Transpose=dwa", "LoopStart=0x10", "Loop=tak"};
        QTest::newRow("empty values") << QByteArray("Tempo=\r\nLoopEnd=") << "default" << QStringList{"Tempo=", "LoopEnd="};
        QTest::newRow("channels outside 1 to 16") << QByteArray("Muted=0,4") << "default" << QStringList{"Muted=0,4"};
        QTest::newRow("channel past 16") << QByteArray("Muted=17") << "default" << QStringList{"Muted=17"};
        // An empty place between two commas refuses the whole list, so channels 4 and 10 are not
        // kept either.
        QTest::newRow("a channel missing between commas") << QByteArray("Muted=4,,10") << "default" << QStringList{"Muted=4,,10"};
        QTest::newRow("a mark before the song") << QByteArray("LoopStart=-5\r\nLoopEnd=100") << "B 100" << QStringList{"LoopStart=-5"};
        // 4294967296 is 2^32, one past the largest 32-bit tick.
        QTest::newRow("a mark past 32 bits") << QByteArray("LoopEnd=4294967296") << "default" << QStringList{"LoopEnd=4294967296"};
        // When B is not after A, both marks are dropped but only LoopEnd is logged. The loop
        // switch itself is still read.
        QTest::newRow("B not after A drops both") << QByteArray("LoopStart=200\r\nLoopEnd=200\r\nLoop=1") << "loop"
                                                  << QStringList{"LoopEnd=200"};
        // Encoding names match in any case, with blanks around them trimmed.
        QTest::newRow("an encoding as a hand writes it") << QByteArray("encoding= shift_jis ") << "SHIFT_JIS" << QStringList{};
        QTest::newRow("an encoding not offered") << QByteArray("Encoding=CP1251\r\nTempo=90") << "tempo 90" << QStringList{"Encoding=CP1251"};
        // Loop takes 0 or 1 only. A refused Loop leaves the A mark that was read.
        QTest::newRow("loop neither on nor off") << QByteArray("Loop=2\r\nLoopStart=96") << "A 96" << QStringList{"Loop=2"};
    }

    void malformedValuesAreLeftOutWithALineInTheLog()
    {
        QFETCH(QByteArray, Section);
        QFETCH(QString, Memory);
        QFETCH(QStringList, Logged);
        // One song in [Files] with an [Item0] section made of the row's lines, so every value
        // applies to entry 0.
        const QString Path = WriteScratchFile("malformed.dpp", "[Files]\r\nItem0=" + Songs[0].toUtf8() + "\r\n[Item0]\r\n" + Section + "\r\n");
        // Emptied so that only the lines from this load are counted. The filter keeps just the
        // playlist lines of the log.
        LogList().clear();
        TPlayListModel Loaded;
        const TListedSongs Listed = Loaded.LoadFromFile(Path);
        QCOMPARE(NamesOf(Listed), QStringList{Songs[0]});
        QCOMPARE(MemoryText(Listed[0].Memory), Memory);
        QStringList Lines = LogList().filter("Playlista");
        QCOMPARE(Lines.size(), Logged.size());
        for (int I = 0; I < Logged.size(); ++I)
            QVERIFY2(Lines[I].endsWith("Playlista " + Path + ": pominięto błędną wartość " + Logged[I] + " w sekcji [Item0]"),
                qPrintable(Lines[I]));
    }

    void namesThatReadBackTheSameAreWrittenAndOthersRefused_data()
    {
        // The song name is given as bytes so that names which are not UTF-8 can be created on
        // disk. Written says whether the whole list may be saved.
        QTest::addColumn<QByteArray>("SongName"); // the file's name as bytes
        QTest::addColumn<QString>("ListName");
        QTest::addColumn<bool>("Written");
        // Signs with meaning in the file format, such as =, ;, brackets and #, are still written
        // when they read back unchanged.
        QTest::newRow("signs of the format inside") << QByteArray("a=b;[c] #1.mid") << "Lista = [1]" << true;
        QTest::newRow("Polish letters and inner quotes") << QByteArray("\"Łódź\"  nuty.mid") << "\"Moja\" lista" << true;
        // Rows from here on are refused: a song name with a line break, a carriage return, a blank
        // at its end or a byte that is not UTF-8; or a list name with a line break, in quotes, or
        // starting with a tab.
        QTest::newRow("song with a line break") << QByteArray("a\nb.mid") << "Lista" << false;
        QTest::newRow("song with a carriage return") << QByteArray("a\rb.mid") << "Lista" << false;
        QTest::newRow("song ending in a blank") << QByteArray("trail.mid ") << "Lista" << false;
        QTest::newRow("song named in Windows-1250") << QByteArray("pi\xB3ka.mid") << "Lista" << false;
        QTest::newRow("list name with a line break") << QByteArray("ok.mid") << "Pierwsza\nItem9=/etc/passwd" << false;
        QTest::newRow("list name in quotes") << QByteArray("ok.mid") << "\"Lista\"" << false;
        QTest::newRow("list name starting with a tab") << QByteArray("ok.mid") << "\tLista" << false;
    }

    void namesThatReadBackTheSameAreWrittenAndOthersRefused()
    {
        QFETCH(QByteArray, SongName);
        QFETCH(QString, ListName);
        QFETCH(bool, Written);
        // The song is created through the system call with its raw bytes and added after Fill(1),
        // so the list it joins already holds one ordinary song.
        const QByteArray SongPath = SystemPath(Scratch().path()) + "/" + SongName;
        QVERIFY(::close(::open(SongPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) == 0);
        Fill(1);
        QVERIFY(PlayList.Add(PathFromSystem(SongPath), 1));
        PlayList.SetName(ListName);
        const QString Path = Scratch().filePath("names.dpp");
        // Removed first so that the existence check below tells whether this save created the
        // file.
        QFile::remove(Path);
        const auto Failure = PlayList.SaveToFile(Path);
        ::unlink(SongPath.constData());
        QCOMPARE(Failure.has_value(), !Written);
        // The rows with song ok.mid are the ones whose list name is refused. Every other refused
        // row fails on its song, and What then holds that song's path.
        if (Failure && SongName == "ok.mid") {
            QCOMPARE(Failure->Cause, TPlayListSaveFailure::ListNameUnwritable);
            QCOMPARE(Failure->What, ListName);
        } else if (Failure) {
            QCOMPARE(Failure->Cause, TPlayListSaveFailure::SongNameUnwritable);
            QCOMPARE(Failure->What, PathFromSystem(SongPath));
        }
        // A refused save creates no file at all.
        QCOMPARE(QFileInfo::exists(Path), Written); // nothing half written
        if (!Written)
            return;
        TPlayListModel Loaded;
        // Both songs and the list's name come back exactly as they were saved.
        QCOMPARE(NamesOf(Loaded.LoadFromFile(Path)), (QStringList{Songs[0], PathFromSystem(SongPath)}));
        QCOMPARE(Loaded.Name(), ListName);
    }

    void theWritableFormLeavesOutOnlyWhatCannotBeWritten_data() { namesThatReadBackTheSameAreWrittenAndOthersRefused_data(); }

    void theWritableFormLeavesOutOnlyWhatCannotBeWritten()
    {
        QFETCH(QByteArray, SongName);
        QFETCH(QString, ListName);
        QFETCH(bool, Written);
        // The ok.mid rows fail on the list's name, not the song, so their song is still written.
        const bool SongWritten = Written || SongName == "ok.mid"; // else it is the list's name that cannot be
        const QByteArray SongPath = SystemPath(Scratch().path()) + "/" + SongName;
        QVERIFY(::close(::open(SongPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) == 0);
        Fill(2);
        QVERIFY(PlayList.Add(PathFromSystem(SongPath), 1));
        PlayList.SetName(ListName);
        const QString Path = Scratch().filePath("writable.dpp");
        QFile::remove(Path);
        // TProfileFile takes the system's bytes for the path. Nothing reaches the disk until Save.
        TProfileFile File(SystemPath(Path).toStdString());
        // WriteWritableTo writes what it can and returns the rows it left out. After Fill(2) the
        // added song is row 2, which is why a refused song shows up as {2}.
        const QList<int> Skipped = PlayList.WriteWritableTo(File);
        File.Save();
        ::unlink(SongPath.constData());
        QCOMPARE(Skipped, SongWritten ? QList<int>() : QList<int>{2});
        TPlayListModel Loaded;
        QStringList Kept = {Songs[0], Songs[1]};
        if (SongWritten)
            Kept << PathFromSystem(SongPath);
        QCOMPARE(NamesOf(Loaded.LoadFromFile(Path)), Kept);
        // When only the list's name cannot be written, the file is still written without it, so
        // the name reads back as DefaultPlayListName.
        QCOMPARE(Loaded.Name(), SongWritten && !Written ? QString(DefaultPlayListName) : ListName);
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        Fill(1);
        const QString Path = Scratch().filePath("no such folder/list.dpp");
        // A save into a folder that does not exist fails with WriteFailed, and What holds the
        // message with the path.
        const auto Failure = PlayList.SaveToFile(Path);
        QVERIFY(Failure.has_value());
        QCOMPARE(Failure->Cause, TPlayListSaveFailure::WriteFailed);
        QCOMPARE(Failure->What, "Unable to write to " + Path);
    }

    // As the bar beside the position shows a song's length: hours only from an hour on.
    void durationText_data()
    {
        QTest::addColumn<uint>("Duration");
        QTest::addColumn<QString>("Text");
        // Zero means the length was never measured, and it shows as 00:00.
        QTest::newRow("not measured") << 0u << "00:00";
        // Half seconds round to even: 1500 ms gives 2 s and 2500 ms also gives 2 s, while 2501 ms
        // gives 3 s.
        QTest::newRow("1500 ms rounds to even") << 1500u << "00:02";
        QTest::newRow("2500 ms rounds to even") << 2500u << "00:02";
        QTest::newRow("2501 ms") << 2501u << "00:03";
        // 3599499 ms rounds to 3599 s, which is 59:59. 3599500 ms rounds to even 3600 s, so the
        // hour appears as 1:00:00. Hours have no upper limit, as the 100-hour row shows.
        QTest::newRow("just under an hour") << 3599499u << "59:59";
        QTest::newRow("3599.5 s") << 3599500u << "1:00:00";
        QTest::newRow("100 hours") << 360000000u << "100:00:00";
    }

    void durationText()
    {
        QFETCH(uint, Duration);
        QFETCH(QString, Text);
        Fill(1);
        // The length is set through the model, as it would be when measured, and read back through
        // DurationTextRole.
        PlayList.SetDuration(0, Duration);
        QCOMPARE(PlayList.data(PlayList.index(0), TPlayListModel::DurationTextRole).toString(), Text);
    }

    void displayNameHasNoFolderAndNoExtension()
    {
        TItem Item;
        Item.FileName = "/muzyka/Łódź.nocą.mid";
        // Only the last extension is dropped, so the inner dot stays in the name.
        QCOMPARE(Item.DisplayName(), QString("Łódź.nocą"));
    }
};

BIVOXA_APP_TEST(PlayListModelTest)
#include "PlayListModelTest.moc"
