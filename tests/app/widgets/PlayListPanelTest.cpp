// The playlist panel without the main window: its named parts (the theme and
// the tests find them by name), and the option boxes and the list driving the
// transport made over the list's selection.
#include "AppTest.h"

#include "playback/EngineFixture.h"
#include "playback/Transport.h"
#include "playlist/PlayListModel.h"
#include "widgets/PlayListPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

class PlayListPanelTest : public QObject {
    Q_OBJECT
    QStringList Songs;
    std::unique_ptr<TEngineFixture> Engine;
    std::unique_ptr<TPlayListModel> PlayList;
    std::unique_ptr<QWidget> Window;
    TPlayListActions Actions{};
    TPlayListPanel* Panel = nullptr;
    std::unique_ptr<TTransport> Transport;

    // Plays Row as a double-click on it does, and lets the posted work run.
    void DoubleClickRow(int Row)
    {
        const QRect Rect = Panel->lbFiles->visualRect(PlayList->index(Row));
        QTest::mouseClick(Panel->lbFiles->viewport(), Qt::LeftButton, {}, Rect.center());
        QTest::mouseDClick(Panel->lbFiles->viewport(), Qt::LeftButton, {}, Rect.center());
        Transport->ProcessMessages();
    }

private slots:
    void initTestCase()
    {
        for (int I = 0; I < 3; ++I)
            Songs << WriteScratchFile(QString("panel%1.mid").arg(I), SongBytes(40));
    }

    void init()
    {
        Engine = std::make_unique<TEngineFixture>();
        PlayList = std::make_unique<TPlayListModel>();
        for (int I = 0; I < 3; ++I)
            PlayList->Add(Songs[I], static_cast<uint64_t>(I + 1));
        Window = std::make_unique<QWidget>();
        QAction** Each[] = {&Actions.OpenPlayList, &Actions.Save, &Actions.AddFile, &Actions.RemoveFile, &Actions.ClearList,
            &Actions.Play, &Actions.Stop, &Actions.SongInfo};
        for (QAction** Action : Each)
            *Action = new QAction(Window.get());
        Panel = new TPlayListPanel(*PlayList, Actions, Window.get());
        Panel->chkAuto->setChecked(true); // as the settings tick it before the transport is made
        Transport = std::make_unique<TTransport>(*PlayList, *Panel->lbFiles->selectionModel(), Engine->Player);
        Engine->Player.OnStop = [this](void*) { Transport->SongStopped(); };
        Panel->DriveTransport(*Transport);
        Window->resize(353, 300);
        Window->show();
    }

    void cleanup()
    {
        Engine->Player.OnStop = nullptr;
        Transport.reset();
        Window.reset();
        PlayList.reset();
        Engine.reset();
    }

    void thePartsHaveTheirNamesAndActions()
    {
        QCOMPARE(Panel->objectName(), QString("pnlPlayList"));
        const struct {
            const char* Name;
            QWidget* Part;
            QAction* Action;
        } Parts[] = {
            {"pnlPlayListCaption", Panel->pnlPlayListCaption, nullptr},
            {"btnOpenPlayList", Panel->btnOpenPlayList, Actions.OpenPlayList},
            {"btnsave", Panel->btnsave, Actions.Save},
            {"btnAddFile", Panel->btnAddFile, Actions.AddFile},
            {"btnRemoveFile", Panel->btnRemoveFile, Actions.RemoveFile},
            {"lbFiles", Panel->lbFiles, nullptr},
            {"lblStatus", Panel->lblStatus, nullptr},
        };
        for (const auto& Part : Parts) {
            QCOMPARE(Panel->findChild<QWidget*>(Part.Name), Part.Part);
            if (Part.Action != nullptr)
                QCOMPARE(static_cast<QToolButton*>(Part.Part)->defaultAction(), Part.Action);
        }
        QVERIFY(Panel->pmnFiles->actions().contains(Actions.SongInfo));
        PlayList->SetName("Wieczór");
        QCOMPARE(Panel->pnlPlayListCaption->text(), QString("Wieczór"));
        Panel->ShowSongCount();
        QCOMPARE(Panel->lblStatus->text(), QString("3 utwory"));
    }

    // The boxes set the options, and a click on one moves the next and previous
    // songs at once, as the song that plays is still the same.
    void theBoxesDriveTheTransport()
    {
        QVERIFY(Transport->Autostart());
        QVERIFY(!Transport->Repeat());
        DoubleClickRow(2);
        QCOMPARE(PlayList->CurrentIndex(), 2);
        QCOMPARE(Engine->Player.State(), pbPlaying);
        QCOMPARE(Transport->NextIndex(), -1); // the last row, not repeating
        Panel->chkRepeat->click();
        QVERIFY(Transport->Repeat());
        QCOMPARE(Transport->NextIndex(), 0);
        Panel->chkAuto->click();
        QVERIFY(!Transport->Autostart());
        QCOMPARE(Transport->NextIndex(), -1);

        Panel->chkRandom->click(); // the song playing goes to the top
        QCOMPARE(PlayList->CurrentIndex(), 0);
        QCOMPARE(PlayList->Items(0)->FileName, Songs[2]);
        Panel->FilesAdded(); // the files added stand in the order given
        QVERIFY(!Panel->chkRandom->isChecked());
    }

    void enterPlaysTheCurrentRow()
    {
        Panel->lbFiles->setCurrentIndex(PlayList->index(1));
        QTest::keyClick(Panel->lbFiles, Qt::Key_Return);
        Transport->ProcessMessages();
        QCOMPARE(PlayList->CurrentIndex(), 1);
        QCOMPARE(Engine->Player.State(), pbPlaying);
    }
};

BIVOXA_APP_TEST(PlayListPanelTest)
#include "PlayListPanelTest.moc"
