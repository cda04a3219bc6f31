// The playlist: adding songs and playlists, the automatic start, shuffling,
// durations measured in the background, and .dpp files.
#include "AppTest.h"

#include "playlist/PlayListLoader.h"
#include "platform/Cp1250.h"
#include "support/TeskUtils.h"
#include "playback/uMIDIPlayer.h"
#include "windows/PlayListDialogs.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>
#include <QToolTip>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace {

// A file of the public test data, as its bytes.
QByteArray TestData(const QString& Name)
{
    // Reads from the folder BIVOXA_TESTDATA_DIR names; a file that cannot be opened yields an
    // empty array, which the caller then writes out as it is.
    QFile File(QString(BIVOXA_TESTDATA_DIR) + "/" + Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

// Each test runs against a fresh main window made in init and destroyed in cleanup, while the six
// songs are written once for the whole run.
class PlayListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    QStringList Songs; // 1 to 6 quarter notes long

    // The tooltip a pause of the mouse over the row shows, empty for none of the row's own.
    QString TipAt(int Row)
    {
        // Any tooltip left from an earlier call is hidden first; otherwise a row with no tooltip
        // of its own would report the text still showing for the previous row.
        QToolTip::hideText();
        const QPoint Where = RowRect(*Window, Row).center();
        // The event carries the row centre in viewport coordinates and the same point mapped to
        // the screen; sendEvent delivers it at once, so QToolTip can be read right after it
        // returns.
        QHelpEvent Help(QEvent::ToolTip, Where, Window->lbFiles->viewport()->mapToGlobal(Where));
        QCoreApplication::sendEvent(Window->lbFiles->viewport(), &Help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // What a row is drawn with: whether every pixel of its ink is a grey, and the
    // longest unbroken run of ink along a pixel line.
    struct TInk {
        bool Grey = true;
        int LongestRun = 0;
    };
    // Scans the row's rectangle line by line. Any pixel that is not pure black counts as ink, as
    // the row is expected on the black background of an unselected row. Run counts consecutive
    // inked pixels and drops to zero at each black one: a line reading ink, ink, black, ink, ink,
    // ink gives a longest run of 3. Grey stays true only while every inked pixel has equal red,
    // green and blue.
    TInk RowInk(int Row)
    {
        const QRect Rect = RowRect(*Window, Row);
        // The viewport is grabbed once, so every pixel read comes from the same drawing.
        const QImage Picture = Window->lbFiles->viewport()->grab().toImage();
        TInk Ink;
        for (int Y = Rect.top(); Y <= Rect.bottom(); ++Y) {
            int Run = 0;
            for (int X = Rect.left(); X <= Rect.right(); ++X) {
                const QColor Pixel(Picture.pixel(X, Y));
                const bool Inked = Pixel != QColor(Qt::black);
                Ink.Grey = Ink.Grey && (!Inked || (Pixel.red() == Pixel.green() && Pixel.green() == Pixel.blue()));
                Run = Inked ? Run + 1 : 0;
                Ink.LongestRun = std::max(Ink.LongestRun, Run);
            }
        }
        return Ink;
    }

    struct TFileDialogSeen {
        QString Folder;   // where it started
        QString FileName; // the name it proposed
    };

    // Triggers Action, and in the file dialog it opens chooses Chosen (or cancels when empty).
    TFileDialogSeen UseFileDialog(QAction* Action, const QString& Chosen)
    {
        // Seen is filled by the timer callback while the dialog's own event loop runs inside
        // trigger, and is returned only after trigger comes back.
        TFileDialogSeen Seen;
        if (!Action->isEnabled())
            return Seen; // no dialog opens: what it saw stays empty
        // A zero-delay timer fires once control reaches an event loop, here the modal loop the
        // triggered action starts, so the file dialog is already the active modal widget when the
        // lambda runs; the references it captures stay valid because this function waits in
        // trigger until the dialog closes.
        QTimer::singleShot(0, this, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY2(Dialog != nullptr, "no file dialog");
            Seen.Folder = Dialog->directory().absolutePath();
            // The file name field is looked up by object name; when no such child exists FileName
            // stays empty.
            if (auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit"))
                Seen.FileName = Name->text();
            // An empty choice cancels, so a test can learn where the dialog started without
            // loading or writing anything.
            if (Chosen.isEmpty())
                return Dialog->reject();
            Dialog->selectFile(Chosen);
            static_cast<QDialog*>(Dialog)->accept(); // as its Open or Save button does
        });
        Action->trigger();
        return Seen;
    }

private slots:
    void initTestCase()
    {
        for (int I = 1; I <= 6; ++I)
            Songs << WriteScratchFile(QString("pl%1.mid").arg(I), SongBytes(I));
    }
    void init()
    {
        // Deleting the settings file makes each window start from defaults rather than from what
        // the previous test's window wrote when it was destroyed.
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->show();
        // ChoosePorts takes list rows in which row 0 is the none entry, so 1 and 2 put the first
        // and second output devices on Port A and Port B.
        ChoosePorts(*Window, 1, 2);
        // The result is thrown away: boxes raised while the window was made are drained, so later
        // TakeBoxes calls see only the test's own.
        TakeBoxes();
    }
    void cleanup() { Window.reset(); }

    void playlistsComeBeforeSongsAndMissingFilesDropOut()
    {
        const QString First = PlayListFile("first.dpp", "Pierwsza", {Songs[0], Scratch().filePath("gone.mid"), Songs[1]});
        const QString Second = PlayListFile("second.dpp", "Druga", {Songs[2]});
        // The input holds, in this order, a song, a playlist, a missing song, a playlist and a
        // text file. The expected list has both playlists' entries first, in their order, then the
        // single song; the missing song, the missing entry inside the first playlist and the text
        // file are all dropped.
        Window->AddFiles({Songs[5], First, Scratch().filePath("missing.mid"), Second, WriteScratchFile("a.txt", "x")}, false);
        QCOMPARE(FileNames(Window->PlayList()), (QStringList{Songs[0], Songs[1], Songs[2], Songs[5]}));
        // The list takes the name of the last playlist added, Second.
        QCOMPARE(Window->PlayList().Name(), QString("Druga"));
        QCOMPARE(CurrentRow(*Window), 0);
        QVERIFY(!Window->chkRandom->isChecked());
    }

    // Handed over by a later start: played as the command line's files, but only
    // added under the settings window, whose OK must not meet a song playing.
    void filesHandedOverPlayUnlessTheSettingsWindowIsOpen()
    {
        TPlaybackState During = pbIdle;
        QTimer::singleShot(0, this, [&] {
            // The timer can fire before the settings window has become the active modal widget, so
            // the lambda waits for it before handing the file over.
            QVERIFY(WaitFor([&] { return QApplication::activeModalWidget() == Window->frmSetup(); }));
            Window->TakeHandedOverFiles({Songs[0]});
            // Pending transport messages are processed so that an automatic start, had one been
            // queued, would already show in the state read next.
            Window->Transport().ProcessMessages();
            During = Window->Player()->State();
            Window->frmSetup()->accept();
        });
        // trigger blocks in the settings window's modal loop until the lambda accepts it; the
        // checks below run only after that.
        Window->acSetup->trigger();
        QCOMPARE(int(During), int(pbIdle));
        QCOMPARE(FileNames(Window->PlayList()), QStringList{Songs[0]});
        // With the settings window closed the same hand-over plays the added song, which becomes
        // current at index 1 behind the first.
        Window->TakeHandedOverFiles({Songs[1]});
        Window->Transport().ProcessMessages();
        QCOMPARE(FileNames(Window->PlayList()), (QStringList{Songs[0], Songs[1]}));
        QCOMPARE(Window->Player()->State(), pbPlaying);
        QCOMPARE(Window->CurrentIndex(), 1);
    }

    void aKeptPlayListOpensSelectedButDoesNotPlay()
    {
        // Auto start is ticked so the idle state checked below shows that a kept playlist does not
        // play even then.
        Window->chkAuto->setChecked(true);
        const QString Kept = PlayListFile("kept.dpp", "Wczorajsza", {Songs[0], Scratch().filePath("gone.mid"), Songs[1]});
        Window->PlayListLoader().OpenKeptPlayList(Kept);
        Window->Transport().ProcessMessages();
        QCOMPARE(FileNames(Window->PlayList()), (QStringList{Songs[0], Songs[1]}));
        QCOMPARE(Window->PlayList().Name(), QString("Wczorajsza"));
        QCOMPARE(Window->pnlPlayListCaption->text(), QString("Wczorajsza"));
        QCOMPARE(CurrentRow(*Window), 0);
        QCOMPARE(Window->Player()->State(), pbIdle);
        // A kept playlist file that does not exist leaves the loaded list as it is and raises no
        // box.
        Window->PlayListLoader().OpenKeptPlayList(Scratch().filePath("never-kept.dpp"));
        QCOMPARE(FileNames(Window->PlayList()).size(), 2);
        QVERIFY(TakeBoxes().empty());
    }

    void automaticStartPlaysTheRowAfterTheSelectedOne_data()
    {
        QTest::addColumn<bool>("Auto");
        QTest::addColumn<int>("Selected"); // before adding; -1 for none
        QTest::addColumn<int>("Plays");    // -1 for nothing
        // For the second row two songs are added first and row 1 is selected, so the two added
        // later land at rows 2 and 3, and row 2, the one after the selection, plays.
        QTest::newRow("nothing selected") << true << -1 << 0;
        QTest::newRow("second row selected") << true << 1 << 2;
        QTest::newRow("no autostart") << false << -1 << -1;
    }

    void automaticStartPlaysTheRowAfterTheSelectedOne()
    {
        QFETCH(bool, Auto);
        QFETCH(int, Selected);
        QFETCH(int, Plays);
        // This first AddFiles runs before auto start is set, so it starts nothing by itself.
        if (Selected >= 0) {
            Window->AddFiles({Songs[0], Songs[1]}, false);
            SelectRow(*Window, Selected);
        }
        Window->chkAuto->setChecked(Auto);
        Window->AddFiles({Songs[2], Songs[3]}, false);
        // Without processing the queued messages the start would not yet have happened and
        // CurrentIndex would not show it.
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), Plays);
        QCOMPARE(Window->Player()->State(), Plays >= 0 ? pbPlaying : pbIdle);
    }

    void nothingStartsWhileASongIsLoadedOrWhenNothingWasAdded()
    {
        Window->chkAuto->setChecked(true);
        Window->AddFiles({Songs[0]}, false);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        // A second add while song 0 is loaded starts nothing new; the current index stays 0.
        Window->AddFiles({Songs[1]}, false);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        // After the stop, the only file handed in is missing, so nothing is added and nothing
        // starts although auto start is ticked.
        Window->acStopExecute();
        Window->AddFiles({Scratch().filePath("missing.mid")}, true);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->Player()->State(), pbIdle);
    }

    void shuffleKeepsTheCurrentEntryOnTop()
    {
        Window->AddFiles(Songs, false);
        // Row 3 is played so the shuffle below has a current entry that is not already on top.
        SelectRow(*Window, 3);
        Window->acPlayExecute();
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 3);
        const QStringList Before = FileNames(Window->PlayList());
        // The click toggles the box and the shuffle runs at once: the current entry, Songs[3],
        // moves to row 0 and the next one to play is row 1.
        Window->chkRandom->click();
        QCOMPARE(Window->CurrentIndex(), 0);
        QCOMPARE(Window->PlayList().Items(0)->FileName, Songs[3]);
        QCOMPARE(CurrentRow(*Window), 0);
        QStringList After = FileNames(Window->PlayList());
        // Compared as sets: with six distinct files the shuffle may reorder but must not lose or
        // double an entry.
        QCOMPARE(std::set<QString>(After.begin(), After.end()), std::set<QString>(Before.begin(), Before.end()));
        QCOMPARE(Window->Transport().NextIndex(), 1);
        Window->chkRandom->click(); // unchecking restores nothing
        QCOMPARE(FileNames(Window->PlayList()), After);
    }

    void aOneRowListStaysAsItIs()
    {
        Window->AddFiles({Songs[0]}, false);
        Window->chkRandom->click();
        QCOMPARE(FileNames(Window->PlayList()), QStringList{Songs[0]});
    }

    void durationsReachTheirOwnEntriesAfterShufflesAndDeletions()
    {
        Window->AddFiles(Songs + Songs, false); // the same file twice: two tasks, two results
        // The shuffle and the two removals happen while duration tasks may still be running, so
        // each result has to follow its entry to wherever it moved rather than land on the row it
        // was queued for.
        Window->chkRandom->click();
        SelectRow(*Window, 4);
        Window->acRemoveFileExecute();
        SelectRow(*Window, 0);
        Window->acRemoveFileExecute();
        Window->PlayListLoader().WaitForDurations(); // results are applied only now, after the moves
        // Twelve entries less the two removed rows.
        QCOMPARE(Window->PlayList().Count(), 10);
        for (int Row = 0; Row < Window->PlayList().Count(); ++Row) {
            const TItem* Item = Window->PlayList().Items(Row);
            // indexOf finds the first copy, which is the same file and so has the same length;
            // Quarters is the song's length, so Songs[2] gives 3 and an expected Duration of 1500.
            const int Quarters = Songs.indexOf(Item->FileName) + 1;
            QCOMPARE(Item->Duration, int64_t{Quarters * 500});
        }
    }

    void aFileThatIsNoSongShowsZero()
    {
        // The file holds only four header-tag bytes, too short to be a song.
        Window->AddFiles({WriteScratchFile("broken.mid", "MThd")}, false);
        Window->PlayListLoader().WaitForDurations();
        QCOMPARE(Window->PlayList().Items(0)->Duration, int64_t{0});
        const TPlayListModel& PlayList = Window->PlayList();
        // A zero duration is shown in the duration column as "00:00", not left blank.
        QCOMPARE(PlayList.data(PlayList.index(0), TPlayListModel::DurationTextRole).toString(), QString("00:00"));
        QVERIFY(TakeBoxes().empty());
    }

    void aSavedPlaylistLoadsBackWithItsName()
    {
        const QString Path = Scratch().filePath("saved.dpp");
        Window->AddFiles({Songs[0], Songs[1], Songs[2]}, false);
        Window->PlayList().SetName("Moja lista");
        Window->PlayListDialogs().SaveTo(Path);
        // The list is cleared and renamed, so both the songs and the caption checked below can
        // only come back from the saved file.
        Window->PlayListLoader().ClearList();
        Window->PlayList().SetName("Inna");
        // A .dpp file handed to AddFiles is read as a playlist, and its stored name replaces
        // "Inna".
        Window->AddFiles({Path}, false);
        QCOMPARE(FileNames(Window->PlayList()), (QStringList{Songs[0], Songs[1], Songs[2]}));
        QCOMPARE(Window->pnlPlayListCaption->text(), QString("Moja lista"));
    }

    // Playlists are opened from the folder they were last opened from or saved to;
    // songs are added from a folder of their own.
    void playListsOpenWhereTheyWereLastOpenedOrSaved()
    {
        const QString SongFolder = QFileInfo(Songs[0]).path();
        // The list name holds a slash so the file name the save dialog proposes can be checked:
        // "Rock/Pop" becomes "Rock_Pop.dpp".
        const QString Opened = PlayListFile("otwarte/lista.dpp", "Rock/Pop", {Songs[0]});
        const QString Saved = Scratch().filePath("zapisane/kopia.dpp");
        QVERIFY(QDir().mkpath(QFileInfo(Saved).path()));
        // The last open folder is the songs' folder and the last save folder is the playlist's
        // own, so the first open dialog is expected in the playlist's folder, not the songs'.
        Window->FLastOpenFolder = SongFolder;
        Window->FLastSaveFolder = Scratch().filePath("otwarte");
        QCOMPARE(UseFileDialog(Window->acOpenPlayList, Opened).Folder, QFileInfo(Opened).path());
        QCOMPARE(FileNames(Window->PlayList()), QStringList{Songs[0]});
        Window->Transport().ProcessMessages(); // saving is enabled for a list with songs
        const TFileDialogSeen Save = UseFileDialog(Window->acSave, Saved);
        QCOMPARE(Save.Folder, QFileInfo(Opened).path());
        // The proposed name is the list name with the slash replaced by an underscore, plus the
        // .dpp extension.
        QCOMPARE(Save.FileName, QString("Rock_Pop.dpp"));
        QVERIFY(QFileInfo::exists(Saved));
        // The cancelled open now starts in the folder the copy was saved to, and the list stays as
        // it was.
        QCOMPARE(UseFileDialog(Window->acOpenPlayList, QString()).Folder, QFileInfo(Saved).path());
        // Opening and saving playlists leave the folder songs are added from untouched.
        QCOMPARE(Window->FLastOpenFolder, SongFolder);
    }

    void aSongNameThePlaylistFileCannotHoldIsRefusedInABox()
    {
        // The newline in the file name cannot be written as a single line of a .dpp file.
        const QString Broken = WriteScratchFile("dwa\nwiersze.mid", SongBytes(1));
        const QString Path = Scratch().filePath("refused.dpp");
        Window->AddFiles({Songs[0], Broken}, false);
        Window->PlayListDialogs().SaveTo(Path);
        // The refusal writes no file at all, not even the valid first entry.
        QVERIFY(!QFileInfo::exists(Path));
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QVERIFY(Boxes[0].Text.startsWith("Nie można zapisać playlisty: nazwy utworu\r\n" + Broken + "\r\n"));
        QVERIFY(Boxes[0].Text.endsWith("Usuń ten utwór z playlisty i zapisz ją ponownie."));
        // Removed here so the odd name does not stay in the scratch folder.
        QFile::remove(Broken);
    }

    void aListNameOrAFileThatCannotBeWrittenIsRefusedInABox_data()
    {
        QTest::addColumn<QString>("ListName");
        QTest::addColumn<QString>("Folder"); // of the playlist file, in the scratch folder
        QTest::addColumn<QString>("Box");    // %1: the playlist file
        // This text holds no "%1", so the replace in the test leaves it as it is.
        QTest::newRow("a name in quotes") << "\"Lista\"" << ""
                                          << "Nie można zapisać playlisty: jej nazwy\r\n\"Lista\"\r\nnie da się zapisać w pliku .dpp tak, "
                                             "by wróciła taka sama (znak końca wiersza, spacja na początku lub końcu, cudzysłowy "
                                             "wokół całej nazwy, bajty spoza UTF-8 albo ponad 2047 znaków).";
        // The folder does not exist, so the file cannot be created.
        QTest::newRow("a missing folder") << "Lista" << "no such folder/" << "Unable to write to %1";
    }

    void aListNameOrAFileThatCannotBeWrittenIsRefusedInABox()
    {
        QFETCH(QString, ListName);
        QFETCH(QString, Folder);
        QFETCH(QString, Box);
        const QString Path = Scratch().filePath(Folder + "refused.dpp");
        // Removing the path first means the existence check below can only reflect this call.
        QFile::remove(Path);
        Window->AddFiles({Songs[0]}, false);
        Window->PlayList().SetName(ListName);
        Window->PlayListDialogs().SaveTo(Path);
        QVERIFY(!QFileInfo::exists(Path));
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        // replace works on a copy of Box: for "a missing folder" the expected text becomes "Unable
        // to write to " followed by the full path.
        QCOMPARE(Boxes[0].Text, QString(Box).replace("%1", Path));
        QCOMPARE(Boxes[0].Flags, mbIconError);
    }

    void aPlaylistWrittenOnWindowsLoadsWithItsPolishLetters()
    {
        // The song's own name holds Polish letters, so the ITEM2 line below matches it only when
        // its bytes are read in the same encoding as the existing comment gives.
        const QString Song = WriteScratchFile("Żółć.mid", SongBytes(2));
        const std::string Folder = Scratch().path().toStdString();
        // Name "Łódź", the song's path in Windows-1250; keys out of numeric order and in other cases.
        const QByteArray Bytes = QByteArray("[PLAYLIST]\r\nname=\xA3\xF3\x64\x9F\r\n[files]\r\nITEM2=")
            + QByteArray::fromStdString(Folder) + "/\xAF\xF3\xB3\xE6.mid\r\nItem1=" + Songs[0].toUtf8() + "\r\n";
        // The expected order is the ITEM2 song first, then Item1: entries come back in the order
        // of their lines, whatever the number or the case of their keys.
        Window->AddFiles({WriteScratchFile("windows.dpp", Bytes)}, false);
        QCOMPARE(Window->PlayList().Name(), QString("Łódź"));
        QCOMPARE(FileNames(Window->PlayList()), (QStringList{Song, Songs[0]}));
    }

    void theStatusLineCountsSongsInPolish_data()
    {
        QTest::addColumn<int>("Count");
        QTest::addColumn<QString>("Text");
        // The rows cover the endings: 1 takes "utwór", numbers ending in 2 to 4 take "utwory"
        // except those ending in 12 to 14, and all others, including 0, 5, 11, 21, 112 and 113,
        // take "utworów".
        QTest::newRow("0") << 0 << "0 utworów";
        QTest::newRow("1") << 1 << "1 utwór";
        QTest::newRow("2") << 2 << "2 utwory";
        QTest::newRow("4") << 4 << "4 utwory";
        QTest::newRow("5") << 5 << "5 utworów";
        QTest::newRow("11") << 11 << "11 utworów";
        QTest::newRow("12") << 12 << "12 utworów";
        QTest::newRow("14") << 14 << "14 utworów";
        QTest::newRow("21") << 21 << "21 utworów";
        QTest::newRow("22") << 22 << "22 utwory";
        QTest::newRow("24") << 24 << "24 utwory";
        QTest::newRow("25") << 25 << "25 utworów";
        QTest::newRow("101") << 101 << "101 utworów";
        QTest::newRow("112") << 112 << "112 utworów";
        QTest::newRow("113") << 113 << "113 utworów";
        QTest::newRow("122") << 122 << "122 utwory";
    }

    void theStatusLineCountsSongsInPolish()
    {
        QFETCH(int, Count);
        QFETCH(QString, Text);
        QStringList Paths;
        // Counts beyond six reuse the songs in turn through I % 6, so 122 rows hold each file
        // about twenty times; duplicates count as separate rows.
        for (int I = 0; I < Count; ++I)
            Paths << Songs[I % Songs.size()];
        Window->AddFiles(Paths, false);
        // Called directly so the label shows the new count now rather than at a later update.
        Window->ActionList1Update();
        // The label is found by object name; a missing one fails the QVERIFY instead of crashing
        // on the dereference.
        auto* Status = Window->findChild<QLabel*>("lblStatus");
        QVERIFY(Status != nullptr);
        QCOMPARE(Status->text(), Text);
    }

    void clearingAllAsksFirstWhenThereIsMoreThanOneSong_data()
    {
        QTest::addColumn<int>("Count");
        QTest::addColumn<int>("Answer");
        QTest::addColumn<int>("Asked");
        QTest::addColumn<int>("Left");
        // Asked counts the boxes shown and Left the rows remaining; with one song the list is
        // cleared without a question, whatever answer was set.
        QTest::newRow("one song: no question") << 1 << 7 << 0 << 0;
        QTest::newRow("two songs, yes") << 2 << 6 << 1 << 0;
        QTest::newRow("two songs, no") << 2 << 7 << 1 << 2;
    }

    void clearingAllAsksFirstWhenThereIsMoreThanOneSong()
    {
        QFETCH(int, Count);
        QFETCH(int, Answer);
        QFETCH(int, Asked);
        QFETCH(int, Left);
        Window->AddFiles(Songs.mid(0, Count), false);
        // The answer is set before the action because the question box appears inside trigger.
        AnswerBoxesWith(Answer);
        Window->acClearList->trigger();
        AnswerBoxesWith(1);
        const auto Boxes = TakeBoxes();
        QCOMPARE(int(Boxes.size()), Asked);
        // The text is checked only when a box was shown.
        if (Asked > 0)
            QVERIFY(Boxes[0].Text.contains("Usunąć"));
        QCOMPARE(Window->PlayList().Count(), Left);
    }

    void theCaptionSaysThatAClickRenamesThePlaylist()
    {
        QCOMPARE(Window->pnlPlayListCaption->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(Window->pnlPlayListCaption->toolTip().contains("zmienić nazwę"));
    }

    void aCutNameShowsTheWholeNameAndPathInATooltip()
    {
        // Sixty letters plus ".mid" are more than fit the row width the resize below leaves.
        const QString Long = WriteScratchFile(QString(60, 'n') + ".mid", SongBytes(1));
        Window->AddFiles({Songs[0], Long}, false);
        Window->resize(360, 400);
        // processEvents lets the list lay itself out at the new width before any tooltip is asked
        // for.
        QCoreApplication::processEvents();
        QCOMPARE(TipAt(1), Long);
        QVERIFY(TipAt(0) != Songs[0]); // a name shown whole needs no tooltip of its own
    }

    // A song that could not play does not look played: its row is grey and struck
    // through, and its tooltip says why.
    void aSongThatCouldNotPlayIsMarkedWithWhy_data()
    {
        QTest::addColumn<QString>("Source"); // of the test data's, copied; empty: a song gone since it was added
        QTest::addColumn<QString>("Why");
        QTest::newRow("not a MIDI file") << "jazz-soft/test-not-a-midi-file.mid"
                                         << "Podczas odtwarzania wystąpił błąd:\nInvalid MIDI file ID";
        QTest::newRow("a song without events") << "jazz-soft/test-empty.mid" << "Utwór nie zawiera zdarzeń";
        QTest::newRow("a song gone") << "" << "Nie można odnaleźć pliku";
    }

    void aSongThatCouldNotPlayIsMarkedWithWhy()
    {
        QFETCH(QString, Source);
        QFETCH(QString, Why);
        // For the gone-song row a valid one-quarter song is written, so its duration is measured
        // normally; the file is removed only after WaitForDurations, so the failure comes when the
        // row is played.
        const QString Song = WriteScratchFile("unplayable.mid", Source.isEmpty() ? SongBytes(1) : TestData(Source));
        Window->AddFiles({Songs[0], Song}, false);
        Window->PlayListLoader().WaitForDurations();
        if (Source.isEmpty())
            QFile::remove(Song);
        SelectRow(*Window, 1);
        Window->acPlayExecute();
        Window->Transport().ProcessMessages();
        // The error box from the failed play is discarded; this test checks the row, not the box.
        TakeBoxes();
        SelectRow(*Window, 0); // the row on black, as it was not selected
        // The failure text is held by the model under FailureRole and is the same text the tooltip
        // shows.
        QCOMPARE(Window->PlayList().index(1).data(TPlayListModel::FailureRole).toString(), Why);
        QCOMPARE(TipAt(1), Why);
        const TInk Ink = RowInk(1);
        QVERIFY(Ink.Grey);
        // The threshold is three average character widths: a line struck through the name runs
        // longer than the stroke of any single letter.
        QVERIFY2(Ink.LongestRun > 3 * Window->lbFiles->fontMetrics().averageCharWidth(), // a line across the name
            qPrintable(QString("%1 px").arg(Ink.LongestRun)));
    }

    void italicDurationsKeepAMarginAtTheRightEdge()
    {
        Window->AddFiles({Songs[0], Songs[1]}, false);
        Window->PlayListLoader().WaitForDurations();
        Window->PlayList().MarkPlayed(0); // italic
        // Selecting the other row keeps row 0 on the black background, so every non-black pixel in
        // it is its own ink.
        SelectRow(*Window, 1);
        const QRect Row = RowRect(*Window, 0);
        const QImage Picture = Window->lbFiles->viewport()->grab().toImage();
        int RightmostInk = -1;
        // Columns are scanned left to right, so the last inked column found is the rightmost.
        for (int X = Row.left(); X <= Row.right(); ++X)
            for (int Y = Row.top(); Y <= Row.bottom(); ++Y)
                if (QColor(Picture.pixel(X, Y)) != QColor(Qt::black))
                    RightmostInk = X;
        // Ink past the row's centre shows the duration is drawn at the right, not only the name at
        // the left.
        QVERIFY(RightmostInk > Row.center().x());
        // The italic slant leans the last digit to the right, yet at least three pixels must stay
        // clear before the row's right edge.
        QVERIFY2(RightmostInk <= Row.right() - 3, qPrintable(QString("ink at %1 of %2").arg(RightmostInk).arg(Row.right())));
    }

    void theNameDialogNamesThePlaylist()
    {
        // The timer runs inside the name dialog's modal loop, which the click on the caption
        // starts.
        QTimer::singleShot(0, [] {
            auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(Dialog != nullptr);
            auto* Edit = Dialog->findChild<QLineEdit*>("edName");
            Edit->setText("Wieczór ");
            Dialog->accept();
        });
        Window->pnlPlayListCaption->click();
        // The trailing space typed into the dialog is kept in the name as it is.
        QCOMPARE(Window->PlayList().Name(), QString("Wieczór "));
    }
};

BIVOXA_APP_TEST(PlayListTest)
#include "PlayListTest.moc"
