// The settings window: device lists, channel moves and the mask they give, and
// the arrow buttons, greyed when they cannot act; OK, Anuluj and the placing of the window.
#include "AppTest.h"

#include "SettingsWindowDriver.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

QStringList Texts(const QListWidget* List)
{
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
        Result << List->item(I)->text();
    return Result;
}

int FirstCheckedRow(const QListWidget* List)
{
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            return I;
    return -1;
}

QStringList Channels(std::initializer_list<int> Numbers)
{
    QStringList Result;
    for (int N : Numbers)
        Result << QString::asprintf("%2.2d", N);
    return Result;
}

} // namespace

class SetupWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    TfrmSetup* Setup = nullptr;

    void Select(QListWidget* List, const QString& Text)
    {
        List->setCurrentItem(List->findItems(Text, Qt::MatchExactly).first());
    }

    // Opens the settings window from the main window, changes every choice while
    // it is open, and leaves it with Finish.
    void ChangeEverythingAndLeave(const std::function<void()>& Finish)
    {
        QTimer::singleShot(0, this, [this, Finish] {
            QVERIFY(Setup->isVisible());
            Setup->lbInputs->item(Keys)->setCheckState(Qt::Checked);
            CheckPortEntry(Setup->lbOutputsA, 2);
            CheckPortEntry(Setup->lbOutputsB, 1);
            Select(Setup->lbSMFA, "10");
            Setup->acOneToBExecute();
            Finish();
            if (Setup->isVisible())
                Setup->reject(); // a failed check in Finish must not leave the window's loop running
        });
        Window->acSetupExecute();
        QVERIFY(!Setup->isVisible());
    }

    void WhileOpen(const std::function<void()>& Inside) { WhileSettingsOpen(*Window, Inside); }

    static QByteArray SettingsBytes()
    {
        QFile File(SettingsFileName());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Setup = Window->frmSetup();
    }
    void cleanup()
    {
        Window.reset();
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
    }

    void listsTheDevicesWithNoDeviceChecked()
    {
        QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"}));
        QCOMPARE(Texts(Setup->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B"}));
        QCOMPARE(Texts(Setup->lbInputs), QStringList{"Keys"});
        QCOMPARE(Setup->SelectedPortA(), 0);
        QCOMPARE(Setup->SelectedPortB(), 0);
        QCOMPARE(Setup->InputCount(), 1);
        QVERIFY(!Setup->InputActive(0));
        QCOMPARE(Setup->ChannelMask(), uint16_t(0xFFFF));
        QCOMPARE(Setup->windowTitle(), QString("Ustawienia"));
        QCOMPARE(Setup->size(), QSize(609, 328));
    }

    void portListsKeepOneMark()
    {
        Setup->lbOutputsA->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(Setup->SelectedPortA(), 2);
        QCOMPARE(Setup->lbOutputsA->item(0)->checkState(), Qt::Unchecked);
        Setup->lbOutputsA->item(2)->setCheckState(Qt::Unchecked); // a radio mark cannot be taken away
        QCOMPARE(Setup->SelectedPortA(), 2);
    }

    void aRowOfAPortListIsChosenByClickEnterOrDoubleClick_data()
    {
        QTest::addColumn<QString>("Way");
        QTest::newRow("click on the name") << "click";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("double-click") << "double-click";
    }

    void aRowOfAPortListIsChosenByClickEnterOrDoubleClick()
    {
        QFETCH(QString, Way);
        Setup->show();
        for (QListWidget* Ports : {Setup->lbOutputsA, Setup->lbOutputsB}) {
            const QPoint Name = Ports->visualItemRect(Ports->item(2)).center();
            if (Way == "click") {
                QTest::mouseClick(Ports->viewport(), Qt::LeftButton, {}, Name);
            } else if (Way == "Enter") {
                Ports->setFocus();
                Ports->setCurrentRow(2);
                QTest::keyClick(Ports, Qt::Key_Return);
            } else { // as the platform delivers it: a click, then the second press as a double-click
                QTest::mouseClick(Ports->viewport(), Qt::LeftButton, {}, Name);
                QTest::mouseDClick(Ports->viewport(), Qt::LeftButton, {}, Name);
            }
            QCOMPARE(FirstCheckedRow(Ports), 2);
            QCOMPARE(Ports->currentRow(), 2);
        }
        QCOMPARE(Setup->SelectedPortA(), 2);
        QCOMPARE(Setup->SelectedPortB(), 2);
    }

    void theHighlightFollowsTheMark()
    {
        Setup->lbOutputsA->item(1)->setCheckState(Qt::Checked); // the round mark, or Space
        QCOMPARE(Setup->lbOutputsA->currentRow(), 1);
        TSettings Stored = Setup->Settings();
        Stored.PortB = "Synth B"; // as read from the file at start
        Setup->ShowSettings(Stored);
        QCOMPARE(Setup->lbOutputsB->currentRow(), 2);
        QCOMPARE(Setup->SelectedPortB(), 2);
    }

    void movingChannelsUpdatesTheMaskAndKeepsBothListsSorted()
    {
        Select(Setup->lbSMFA, "10");
        Setup->acOneToBExecute();
        QCOMPARE(Setup->ChannelMask(), uint16_t(65023));
        QCOMPARE(Texts(Setup->lbSMFB), Channels({10}));
        Select(Setup->lbSMFA, "03");
        Setup->acOneToBExecute();
        Select(Setup->lbSMFA, "16");
        Setup->acOneToBExecute();
        QCOMPARE(Texts(Setup->lbSMFB), Channels({3, 10, 16}));
        Select(Setup->lbSMFB, "10");
        Setup->acOneToAExecute();
        QCOMPARE(Texts(Setup->lbSMFA), Channels({1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        QCOMPARE(Setup->ChannelMask(), uint16_t(0xFFFF & ~(1 << 2) & ~(1 << 15)));
        Setup->acAllToBExecute();
        QCOMPARE(Setup->ChannelMask(), uint16_t(0));
        QCOMPARE(Setup->lbSMFA->count(), 0);
        QCOMPARE(Texts(Setup->lbSMFB), Channels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
        Setup->acAllToAExecute();
        QCOMPARE(Setup->ChannelMask(), uint16_t(0xFFFF));
    }

    void doubleClickMovesTheChannelAcross()
    {
        Select(Setup->lbSMFA, "05");
        emit Setup->lbSMFA->itemDoubleClicked(Setup->lbSMFA->currentItem());
        QCOMPARE(Texts(Setup->lbSMFB), Channels({5}));
        Select(Setup->lbSMFB, "05");
        emit Setup->lbSMFB->itemDoubleClicked(Setup->lbSMFB->currentItem());
        QCOMPARE(Setup->lbSMFB->count(), 0);
    }

    void leavingWithoutOkRestoresWhatIsInEffect_data()
    {
        QTest::addColumn<QString>("Way");
        QTest::newRow("Anuluj on the ports page") << "btnTab0Cancel";
        QTest::newRow("Anuluj on the channels page") << "btnTab1Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("closing the window") << "close";
    }

    void leavingWithoutOkRestoresWhatIsInEffect()
    {
        QFETCH(QString, Way);
        Window->show();
        ChoosePorts(*Window, 1, 0);
        ChangeEverythingAndLeave([this, Way] {
            if (Way == "Escape") {
                QTest::keyClick(Setup, Qt::Key_Escape);
            } else if (Way == "close") {
                Setup->close();
            } else {
                auto* Cancel = Setup->findChild<QPushButton*>(Way);
                QVERIFY2(Cancel != nullptr, "no Anuluj button");
                QCOMPARE(Cancel->text(), QString("Anuluj"));
                Cancel->click();
            }
        });
        QVERIFY(!Setup->InputActive(Keys));
        QCOMPARE(Setup->SelectedPortA(), 1);
        QCOMPARE(Setup->SelectedPortB(), 0);
        QCOMPARE(Setup->ChannelMask(), uint16_t(0xFFFF));
        QCOMPARE(Setup->lbSMFB->count(), 0);
        QCOMPARE(Engine().PortA().PortId(), SynthA);
        QVERIFY(!Engine().PortB().Active());
        QVERIFY(!Engine().Input().DeviceActive(Keys));
        Window.reset(); // writes the settings file
        const QByteArray Bytes = SettingsBytes();
        QVERIFY(Bytes.contains("<MIDIInputs/>"));
        QVERIFY(Bytes.contains("<PortAIndex>Synth A</PortAIndex>"));
        QVERIFY(Bytes.contains("<PortBIndex>(Brak)</PortBIndex>"));
        QVERIFY(Bytes.contains("<SMFMask>65535</SMFMask>"));
    }

    void okAppliesAndTheFileHoldsIt()
    {
        Window->show();
        ChangeEverythingAndLeave([this] { Setup->btnTab0OK->click(); });
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QCOMPARE(Engine().PortB().PortId(), SynthA);
        QVERIFY(Engine().Input().DeviceActive(Keys));
        QCOMPARE(Window->Player()->Split().ChannelMask(), uint16_t(65023));
        Window.reset();
        const QByteArray Bytes = SettingsBytes();
        QVERIFY(Bytes.contains("<MIDIInput>Keys</MIDIInput>"));
        QVERIFY(Bytes.contains("<PortAIndex>Synth B</PortAIndex>"));
        QVERIFY(Bytes.contains("<PortBIndex>Synth A</PortBIndex>"));
        QVERIFY(Bytes.contains("<SMFMask>65023</SMFMask>"));
    }

    void okWithNothingChangedLeavesTheDevicesOpen()
    {
        Window->show();
        ChangeEverythingAndLeave([this] { Setup->btnTab0OK->click(); });
        const int OpensA = Loopback().OpenCount(SynthA), OpensB = Loopback().OpenCount(SynthB);
        for (int Press = 0; Press < 2; ++Press)
            WhileOpen([this] { Setup->btnTab1OK->click(); });
        QCOMPARE(Loopback().OpenCount(SynthA), OpensA);
        QCOMPARE(Loopback().OpenCount(SynthB), OpensB);
        QVERIFY(Loopback().IsOpen(SynthA) && Loopback().IsOpen(SynthB));
        QVERIFY(Engine().Input().DeviceActive(Keys));
    }

    void aDeviceThatAppearsLaterIsListedAtTheNextOpen()
    {
        Window->show();
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys", "Pads"});
        WhileOpen([this] {
            QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B", "Synth C"}));
            QCOMPARE(Texts(Setup->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B", "Synth C"}));
            QCOMPARE(Texts(Setup->lbInputs), (QStringList{"Keys", "Pads"}));
            Setup->lbInputs->item(1)->setCheckState(Qt::Checked);
            CheckPortEntry(Setup->lbOutputsB, 3);
            Setup->btnTab0OK->click();
        });
        QVERIFY(Loopback().IsOpen(2));
        QVERIFY(Engine().Input().DeviceActive(1));
        Window.reset();
        QVERIFY(SettingsBytes().contains("<MIDIInput>Pads</MIDIInput>"));
        QVERIFY(SettingsBytes().contains("<PortBIndex>Synth C</PortBIndex>"));
    }

    // A chosen output and a ticked input go away and come back between two opens of the window.
    void aChosenDeviceThatHasGoneStaysChosenMarkedMissingAndIsUsedWhenBack()
    {
        Window->show();
        Setup->lbInputs->item(Keys)->setCheckState(Qt::Checked);
        ChoosePorts(*Window, 2, 1);
        QVERIFY(Loopback().IsOpen(SynthB) && Engine().Input().DeviceActive(Keys));

        Loopback().SetDevices({"Synth A"}, {});
        WhileOpen([this] {
            QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
            QCOMPARE(FirstCheckedRow(Setup->lbOutputsA), 2);
            QCOMPARE(FirstCheckedRow(Setup->lbOutputsB), 1);
            QCOMPARE(Texts(Setup->lbInputs), QStringList{"Keys (niedostępne)"});
            QVERIFY(Setup->InputActive(0));
            Setup->btnTab0OK->click(); // OK keeps the missing choices
        });
        QVERIFY(!Engine().PortA().Active()); // closed while its device is gone
        QVERIFY(!Loopback().IsOpen(SynthB));
        QVERIFY(!Engine().Input().DeviceActive(Keys));
        QCOMPARE(Window->Session().InEffect().PortA, QString("Synth B"));
        QCOMPARE(Window->Session().InEffect().ActiveInputs, QStringList{"Keys"});

        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        WhileOpen([this] {
            QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"}));
            QCOMPARE(FirstCheckedRow(Setup->lbOutputsA), 2);
            QVERIFY(Setup->InputActive(Keys));
        });
        QVERIFY(Loopback().IsOpen(SynthB)); // used again though the window was left with Anuluj
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QVERIFY(Engine().Input().DeviceActive(Keys));
    }

    // Listed, but it did not open (it went after the listing): marked as a missing
    // device is, in both lists, until it opens as the window opens again.
    void aChosenDeviceThatDidNotOpenIsMarkedUnavailable()
    {
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        ChoosePorts(*Window, 2, 1);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        QCOMPARE(Texts(Setup->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        QCOMPARE(FirstCheckedRow(Setup->lbOutputsA), 2);
        QCOMPARE(FirstCheckedRow(Setup->lbOutputsB), 1);
        WhileOpen([this] { QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"})); });
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QVERIFY(Engine().PortA().Active());
    }

    void aMissingDeviceKeepsItsNameInTheFile()
    {
        ChoosePorts(*Window, 2, 0);
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        WhileOpen([] {});
        Window.reset();
        QVERIFY(SettingsBytes().contains("<PortAIndex>Synth B</PortAIndex>"));
        Window = NewMainWindow(); // read back while still missing
        Setup = Window->frmSetup();
        QCOMPARE(Texts(Setup->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        QCOMPARE(Setup->Settings().PortA, QString("Synth B"));
    }

    void arrowsAreGreyedWhenTheyCannotActAndNeverMove()
    {
        Setup->show();
        Setup->pagSetup->setCurrentIndex(1);
        Setup->aclSetupUpdate();
        QVERIFY(Setup->acAllToB->isEnabled());
        QVERIFY(!Setup->acAllToA->isEnabled());
        QVERIFY(!Setup->acOneToA->isEnabled());
        QVERIFY(!Setup->acOneToB->isEnabled());
        QList<QRect> Places;
        for (QAction* Arrow : {Setup->acOneToB, Setup->acOneToA, Setup->acAllToB, Setup->acAllToA})
            for (QObject* Object : Arrow->associatedObjects())
                if (auto* Button = qobject_cast<QToolButton*>(Object)) {
                    QVERIFY(Button->isVisible()); // greyed, still in its place
                    QVERIFY(Button->width() >= 32 && Button->height() >= 28);
                    Places << Button->geometry();
                }
        QCOMPARE(Places.size(), 4);
        Setup->activateWindow();
        Setup->lbSMFA->setFocus();
        Select(Setup->lbSMFA, "02");
        QVERIFY(WaitFor([this] { return Setup->lbSMFA->hasFocus(); }, 1000));
        Setup->aclSetupUpdate();
        QVERIFY(Setup->acOneToB->isEnabled());
        QVERIFY(!Setup->acOneToA->isEnabled());
        QList<QRect> After;
        for (QAction* Arrow : {Setup->acOneToB, Setup->acOneToA, Setup->acAllToB, Setup->acAllToA})
            for (QObject* Object : Arrow->associatedObjects())
                if (auto* Button = qobject_cast<QToolButton*>(Object))
                    After << Button->geometry();
        QCOMPARE(After, Places);
        Setup->hide();
    }

    void theSoundFontButtonPutsTheChosenFileInTheField()
    {
        const QString Current = WriteScratchFile("fonts/Obecny.sf2", "RIFF");
        const QString Other = WriteScratchFile("fonts/Inny GM.sf3", "RIFF");
        Setup->edSoundFont->setText(Current);
        QStringList Filters;
        QString Folder;
        QTimer::singleShot(0, this, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY2(Dialog != nullptr, "no file dialog");
            Filters = Dialog->nameFilters();
            Folder = Dialog->directory().absolutePath();
            Dialog->selectFile(Other);
            static_cast<QDialog*>(Dialog)->accept(); // as its Open button does
        });
        Setup->btnSoundFont->click();
        QCOMPARE(Setup->edSoundFont->text(), Other);
        QVERIFY(!Filters.isEmpty() && Filters.first().endsWith("(*.sf2 *.sf3)"));
        QCOMPARE(Folder, QFileInfo(Current).absolutePath());
        QCOMPARE(Setup->Settings().SoundFont, Other);
    }

    void cancellingTheSoundFontDialogKeepsTheField()
    {
        Setup->edSoundFont->setText("/mój/bank.sf2");
        QTimer::singleShot(0, this, [] {
            if (QWidget* Dialog = QApplication::activeModalWidget())
                qobject_cast<QDialog*>(Dialog)->reject();
        });
        Setup->btnSoundFont->click();
        QCOMPARE(Setup->edSoundFont->text(), QString("/mój/bank.sf2"));
    }

    void theWindowOpensCentredOverTheMainWindowWithAFrameToMoveIt()
    {
        Window->move(200, 150);
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
        QPoint Centre;
        QTimer::singleShot(0, this, [this, &Centre] {
            Centre = Setup->frameGeometry().center();
            Setup->reject();
        });
        Window->acSetupExecute();
        QVERIFY(!(Setup->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY((Centre - Window->frameGeometry().center()).manhattanLength() <= 4);
    }
};

BIVOXA_APP_TEST(SetupWindowTest)
#include "SetupWindowTest.moc"
