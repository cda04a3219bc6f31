// The settings window: device lists, channel moves and the mask they give, and
// the arrow buttons, greyed when they cannot act; OK, Anuluj and the placing of the window.
#include "AppTest.h"

#include "SettingsWindowDriver.h"
#include "SmfBytes.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

// Row texts in list order, so whole lists can be compared in one check.
QStringList Texts(const QListWidget* List)
{
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
        Result << List->item(I)->text();
    return Result;
}

// Returns -1 when no row is checked; the port lists keep a single mark, so the first checked row
// is the chosen one.
int FirstCheckedRow(const QListWidget* List)
{
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            return I;
    return -1;
}

// "%2.2d" pads to two digits as the channel lists show them: 3 gives "03", 16 gives "16".
QStringList Channels(std::initializer_list<int> Numbers)
{
    QStringList Result;
    for (int N : Numbers)
        Result << QString::asprintf("%2.2d", N);
    return Result;
}

// Channel 1 held for a moment on port 0 and channel 2 on port 1, each track naming its port.
QByteArray TwoPortSong()
{
    const TBytes File = Concat({Header(1, 2, 96),
        Track({0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}),
        Track({0x00, 0xFF, 0x21, 0x01, 0x01, 0x00, 0x91, 62, 100, 0x60, 0x81, 62, 0})});
    // QByteArray copies the bytes with the size given, so no terminating zero is needed in File.
    return QByteArray(reinterpret_cast<const char*>(File.data()), static_cast<qsizetype>(File.size()));
}

// The entries of the matrix on screen, as config.xml writes them: "A,AC,B,...".
QString MatrixText(const TfrmSetup& Setup)
{
    // One entry per channel 0 to 15, each the letters of its ticked ports in port order: a channel
    // on Port A, Port B and Port D gives "ABD". Entries are joined by commas with no spaces.
    QStringList Entries;
    for (int Channel = 0; Channel < 16; ++Channel) {
        QString Letters;
        for (int Port = 0; Port < Setup.PortsPage()->PortCount(); ++Port)
            if (Setup.ChannelsPage()->MatrixCell(Port, Channel)->isChecked())
                Letters += QChar('A' + Port);
        Entries << Letters;
    }
    return Entries.join(',');
}

} // namespace

// Setup points into the window init makes, so each test that replaces Window must fetch Setup
// again, as two of them do.
class SetupWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    // The player's engine holds the devices actually in effect, as opposed to what the pages show.
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    TfrmSetup* Setup = nullptr;
    TPortsPage* PortsPage() const { return Setup->PortsPage(); }
    TChannelsPage* ChannelsPage() const { return Setup->ChannelsPage(); }

    void Select(QListWidget* List, const QString& Text)
    {
        // Text must match a row exactly; first() takes that single match.
        List->setCurrentItem(List->findItems(Text, Qt::MatchExactly).first());
    }

    // Opens the settings window from the main window, changes every choice while
    // it is open, and leaves it with Finish.
    void ChangeEverythingAndLeave(const std::function<void()>& Finish)
    {
        // The lambda runs once the settings window's modal loop is running inside acSetupExecute.
        // It ticks Keys, puts Synth B (row 2) on Port A and Synth A (row 1) on Port B, and moves
        // channel 10 to B, which gives the mask 65023 that okAppliesAndTheFileHoldsIt expects.
        QTimer::singleShot(0, this, [this, Finish] {
            QVERIFY(Setup->isVisible());
            PortsPage()->lbInputs->item(Keys)->setCheckState(Qt::Checked);
            CheckPortEntry(PortsPage()->lbOutputsA, 2);
            CheckPortEntry(PortsPage()->lbOutputsB, 1);
            Select(ChannelsPage()->lbSMFA, "10");
            ChannelsPage()->acOneToBExecute();
            Finish();
            if (Setup->isVisible())
                Setup->reject(); // a failed check in Finish must not leave the window's loop running
        });
        // Blocks until the window is closed, by Finish or by the reject in the lambda.
        Window->acSetupExecute();
        QVERIFY(!Setup->isVisible());
    }

    void WhileOpen(const std::function<void()>& Inside) { WhileSettingsOpen(*Window, Inside); }

    // A missing file gives an empty array, on which every contains check fails.
    static QByteArray SettingsBytes()
    {
        QFile File(SettingsFileName());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // Removing the settings file makes each test start from defaults.
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Setup = Window->frmSetup();
    }
    void cleanup()
    {
        Window.reset();
        // Several tests change the device lists; this restores the two outputs and one input the
        // other tests expect.
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
    }

    void listsTheDevicesWithNoDeviceChecked()
    {
        // Row 0 of each output list is the none entry, placed before the devices.
        QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"}));
        QCOMPARE(Texts(PortsPage()->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B"}));
        QCOMPARE(Texts(PortsPage()->lbInputs), QStringList{"Keys"});
        // Both ports start on row 0, none, and no input is ticked.
        QCOMPARE(PortsPage()->SelectedPortA(), 0);
        QCOMPARE(PortsPage()->SelectedPortB(), 0);
        QCOMPARE(PortsPage()->InputCount(), 1);
        QVERIFY(!PortsPage()->InputActive(0));
        // 0xFFFF: all sixteen channels on Port A.
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0xFFFF));
        QCOMPARE(Setup->windowTitle(), QString("Ustawienia"));
        QCOMPARE(Setup->size(), QSize(609, 328));
    }

    void portListsKeepOneMark()
    {
        // Ticking another row moves the mark, so row 0 loses it.
        PortsPage()->lbOutputsA->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(PortsPage()->SelectedPortA(), 2);
        QCOMPARE(PortsPage()->lbOutputsA->item(0)->checkState(), Qt::Unchecked);
        PortsPage()->lbOutputsA->item(2)->setCheckState(Qt::Unchecked); // a radio mark cannot be taken away
        QCOMPARE(PortsPage()->SelectedPortA(), 2);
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
        for (QListWidget* Ports : {PortsPage()->lbOutputsA, PortsPage()->lbOutputsB}) {
            // The centre of the item's rectangle lies on its name, in viewport coordinates as
            // mouseClick expects.
            const QPoint Name = Ports->visualItemRect(Ports->item(2)).center();
            if (Way == "click") {
                QTest::mouseClick(Ports->viewport(), Qt::LeftButton, {}, Name);
            } else if (Way == "Enter") {
                // The list needs focus and a current row before Return can act on it.
                Ports->setFocus();
                Ports->setCurrentRow(2);
                QTest::keyClick(Ports, Qt::Key_Return);
            } else { // as the platform delivers it: a click, then the second press as a double-click
                QTest::mouseClick(Ports->viewport(), Qt::LeftButton, {}, Name);
                QTest::mouseDClick(Ports->viewport(), Qt::LeftButton, {}, Name);
            }
            // Each way both marks row 2 and makes it the current row.
            QCOMPARE(FirstCheckedRow(Ports), 2);
            QCOMPARE(Ports->currentRow(), 2);
        }
        QCOMPARE(PortsPage()->SelectedPortA(), 2);
        QCOMPARE(PortsPage()->SelectedPortB(), 2);
    }

    void theHighlightFollowsTheMark()
    {
        PortsPage()->lbOutputsA->item(1)->setCheckState(Qt::Checked); // the round mark, or Space
        QCOMPARE(PortsPage()->lbOutputsA->currentRow(), 1);
        // Settings() gives the page's present choices; only Port B's name is changed before
        // ShowSettings shows them again.
        TSettings Stored = Setup->Settings();
        Stored.PortB = "Synth B"; // as read from the file at start
        Setup->ShowSettings(Stored);
        // Row 2, since row 0 is the none entry and Synth B the second device.
        QCOMPARE(PortsPage()->lbOutputsB->currentRow(), 2);
        QCOMPARE(PortsPage()->SelectedPortB(), 2);
    }

    void movingChannelsUpdatesTheMaskAndKeepsBothListsSorted()
    {
        Select(ChannelsPage()->lbSMFA, "10");
        ChannelsPage()->acOneToBExecute();
        // 65023 is 0xFFFF with bit 9 cleared, 65535 - 512: channel n uses bit n - 1, so channel 10
        // is bit 9.
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(65023));
        QCOMPARE(Texts(ChannelsPage()->lbSMFB), Channels({10}));
        Select(ChannelsPage()->lbSMFA, "03");
        ChannelsPage()->acOneToBExecute();
        Select(ChannelsPage()->lbSMFA, "16");
        ChannelsPage()->acOneToBExecute();
        // The channels were moved as 10, 3, 16, yet list B reads 3, 10, 16: each move inserts in
        // sorted order.
        QCOMPARE(Texts(ChannelsPage()->lbSMFB), Channels({3, 10, 16}));
        Select(ChannelsPage()->lbSMFB, "10");
        ChannelsPage()->acOneToAExecute();
        QCOMPARE(Texts(ChannelsPage()->lbSMFA), Channels({1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        // Channels 3 and 16 stay on B, bits 2 and 15, so the mask is 0x7FFB, 32763.
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0xFFFF & ~(1 << 2) & ~(1 << 15)));
        ChannelsPage()->acAllToBExecute();
        // Moving all to B clears every bit and empties list A.
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0));
        QCOMPARE(ChannelsPage()->lbSMFA->count(), 0);
        QCOMPARE(Texts(ChannelsPage()->lbSMFB), Channels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
        ChannelsPage()->acAllToAExecute();
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0xFFFF));
    }

    void doubleClickMovesTheChannelAcross()
    {
        Select(ChannelsPage()->lbSMFA, "05");
        // The signal is emitted directly, so the list's double-click handling runs without a
        // mouse.
        emit ChannelsPage()->lbSMFA->itemDoubleClicked(ChannelsPage()->lbSMFA->currentItem());
        QCOMPARE(Texts(ChannelsPage()->lbSMFB), Channels({5}));
        Select(ChannelsPage()->lbSMFB, "05");
        emit ChannelsPage()->lbSMFB->itemDoubleClicked(ChannelsPage()->lbSMFB->currentItem());
        QCOMPARE(ChannelsPage()->lbSMFB->count(), 0);
    }

    void leavingWithoutOkRestoresWhatIsInEffect_data()
    {
        QTest::addColumn<QString>("Way");
        // The two Anuluj buttons, one per page, are found by object name.
        QTest::newRow("Anuluj on the ports page") << "btnTab0Cancel";
        QTest::newRow("Anuluj on the channels page") << "btnTab1Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("closing the window") << "close";
    }

    void leavingWithoutOkRestoresWhatIsInEffect()
    {
        QFETCH(QString, Way);
        Window->show();
        // Port A on Synth A (row 1) and Port B on none (row 0): the state in effect that every way
        // of leaving must bring back.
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
        // After leaving, the pages show the choices in effect again, not the changes made while
        // open.
        QVERIFY(!PortsPage()->InputActive(Keys));
        QCOMPARE(PortsPage()->SelectedPortA(), 1);
        QCOMPARE(PortsPage()->SelectedPortB(), 0);
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0xFFFF));
        QCOMPARE(ChannelsPage()->lbSMFB->count(), 0);
        // The engine never changed: Port A still on Synth A, Port B and Keys inactive.
        QCOMPARE(Engine().PortA().PortId(), SynthA);
        QVERIFY(!Engine().PortB().Active());
        QVERIFY(!Engine().Input().DeviceActive(Keys));
        Window.reset(); // writes the settings file
        const QByteArray Bytes = SettingsBytes();
        // The file written on destruction holds the old choices too; an empty input list is
        // written as a self-closing element.
        QVERIFY(Bytes.contains("<MIDIInputs/>"));
        QVERIFY(Bytes.contains("<PortAIndex>Synth A</PortAIndex>"));
        QVERIFY(Bytes.contains("<PortBIndex>(Brak)</PortBIndex>"));
        QVERIFY(Bytes.contains("<SMFMask>65535</SMFMask>"));
    }

    void okAppliesAndTheFileHoldsIt()
    {
        Window->show();
        ChangeEverythingAndLeave([this] { PortsPage()->btnTab0OK->click(); });
        // The engine and the split now hold what ChangeEverythingAndLeave chose.
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QCOMPARE(Engine().PortB().PortId(), SynthA);
        QVERIFY(Engine().Input().DeviceActive(Keys));
        // The controller's mask has channel 10 on B, as the channels page had it.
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
        ChangeEverythingAndLeave([this] { PortsPage()->btnTab0OK->click(); });
        // The counts are taken after the first OK, which did change things; two more OKs with
        // nothing changed must not reopen either device.
        const int OpensA = Loopback().OpenCount(SynthA), OpensB = Loopback().OpenCount(SynthB);
        for (int Press = 0; Press < 2; ++Press)
            WhileOpen([this] { ChannelsPage()->btnTab1OK->click(); });
        QCOMPARE(Loopback().OpenCount(SynthA), OpensA);
        QCOMPARE(Loopback().OpenCount(SynthB), OpensB);
        QVERIFY(Loopback().IsOpen(SynthA) && Loopback().IsOpen(SynthB));
        QVERIFY(Engine().Input().DeviceActive(Keys));
    }

    void aDeviceThatAppearsLaterIsListedAtTheNextOpen()
    {
        Window->show();
        // The devices change while the window is closed; its lists are rebuilt when it opens.
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys", "Pads"});
        WhileOpen([this] {
            QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B", "Synth C"}));
            QCOMPARE(Texts(PortsPage()->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B", "Synth C"}));
            QCOMPARE(Texts(PortsPage()->lbInputs), (QStringList{"Keys", "Pads"}));
            // Input row 1 is Pads, and output row 3 is Synth C, the third device.
            PortsPage()->lbInputs->item(1)->setCheckState(Qt::Checked);
            CheckPortEntry(PortsPage()->lbOutputsB, 3);
            PortsPage()->btnTab0OK->click();
        });
        // IsOpen and DeviceActive take device indices, which have no none row: 2 is Synth C and 1
        // is Pads.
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
        PortsPage()->lbInputs->item(Keys)->setCheckState(Qt::Checked);
        // Port A on Synth B (row 2) and Port B on Synth A (row 1), with Keys ticked above.
        ChoosePorts(*Window, 2, 1);
        QVERIFY(Loopback().IsOpen(SynthB) && Engine().Input().DeviceActive(Keys));

        // Synth B and Keys vanish while the window is closed.
        Loopback().SetDevices({"Synth A"}, {});
        WhileOpen([this] {
            // The missing device keeps its row and its mark, labelled unavailable, so the choice
            // survives the open.
            QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
            QCOMPARE(FirstCheckedRow(PortsPage()->lbOutputsA), 2);
            QCOMPARE(FirstCheckedRow(PortsPage()->lbOutputsB), 1);
            QCOMPARE(Texts(PortsPage()->lbInputs), QStringList{"Keys (niedostępne)"});
            QVERIFY(PortsPage()->InputActive(0));
            PortsPage()->btnTab0OK->click(); // OK keeps the missing choices
        });
        // After OK the engine's Port A is closed, yet the settings in effect still name Synth B
        // and Keys.
        QVERIFY(!Engine().PortA().Active()); // closed while its device is gone
        QVERIFY(!Loopback().IsOpen(SynthB));
        QVERIFY(!Engine().Input().DeviceActive(Keys));
        QCOMPARE(Window->Session().InEffect().PortA, QString("Synth B"));
        QCOMPARE(Window->Session().InEffect().ActiveInputs, QStringList{"Keys"});

        // With the devices back, opening the window is enough to reopen them.
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        WhileOpen([this] {
            QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"}));
            QCOMPARE(FirstCheckedRow(PortsPage()->lbOutputsA), 2);
            QVERIFY(PortsPage()->InputActive(Keys));
        });
        QVERIFY(Loopback().IsOpen(SynthB)); // used again though the window was left with Anuluj
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QVERIFY(Engine().Input().DeviceActive(Keys));
    }

    // Listed, but it did not open (it went after the listing): marked as a missing
    // device is, in both lists, until it opens as the window opens again.
    void aChosenDeviceThatDidNotOpenIsMarkedUnavailable()
    {
        // When ChoosePorts runs, the page still lists Synth B from when the window was made, but
        // the loopback has only Synth A, so opening it fails with the one box counted below;
        // restoring the device list afterwards does not reopen it.
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        ChoosePorts(*Window, 2, 1);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        QCOMPARE(Texts(PortsPage()->lbOutputsB), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        QCOMPARE(FirstCheckedRow(PortsPage()->lbOutputsA), 2);
        QCOMPARE(FirstCheckedRow(PortsPage()->lbOutputsB), 1);
        // Opening the window again lists Synth B without the mark and opens it.
        WhileOpen([this] { QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B"})); });
        QCOMPARE(Engine().PortA().PortId(), SynthB);
        QVERIFY(Engine().PortA().Active());
    }

    void aMissingDeviceKeepsItsNameInTheFile()
    {
        ChoosePorts(*Window, 2, 0);
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        // Opening and leaving with nothing done refreshes the lists against the reduced device
        // set.
        WhileOpen([] {});
        Window.reset();
        QVERIFY(SettingsBytes().contains("<PortAIndex>Synth B</PortAIndex>"));
        // The new window reads the settings file while Synth B is still gone.
        Window = NewMainWindow(); // read back while still missing
        Setup = Window->frmSetup();
        QCOMPARE(Texts(PortsPage()->lbOutputsA), (QStringList{"(Brak)", "Synth A", "Synth B (niedostępne)"}));
        // The page keeps the name from the file rather than falling back to the none entry.
        QCOMPARE(Setup->Settings().PortA, QString("Synth B"));
    }

    void arrowsAreGreyedWhenTheyCannotActAndNeverMove()
    {
        Setup->show();
        // Page 1 is the channels page; UpdateArrows is called directly to bring the arrows up to
        // date with it shown.
        Setup->pagSetup->setCurrentIndex(1);
        ChannelsPage()->UpdateArrows();
        // With all channels in A and nothing selected, only All to B can act.
        QVERIFY(ChannelsPage()->acAllToB->isEnabled());
        QVERIFY(!ChannelsPage()->acAllToA->isEnabled());
        QVERIFY(!ChannelsPage()->acOneToA->isEnabled());
        QVERIFY(!ChannelsPage()->acOneToB->isEnabled());
        QList<QRect> Places;
        for (QAction* Arrow : {ChannelsPage()->acOneToB, ChannelsPage()->acOneToA, ChannelsPage()->acAllToB, ChannelsPage()->acAllToA})
            for (QObject* Object : Arrow->associatedObjects())
                if (auto* Button = qobject_cast<QToolButton*>(Object)) {
                    QVERIFY(Button->isVisible()); // greyed, still in its place
                    // Minimum size in pixels of each arrow button, greyed or not.
                    QVERIFY(Button->width() >= 32 && Button->height() >= 28);
                    Places << Button->geometry();
                }
        // Four actions, one tool button each.
        QCOMPARE(Places.size(), 4);
        Setup->activateWindow();
        ChannelsPage()->lbSMFA->setFocus();
        Select(ChannelsPage()->lbSMFA, "02");
        // Focus arrives through the window system, so it is polled with the limit 1000 before the
        // arrows are updated.
        QVERIFY(WaitFor([this] { return ChannelsPage()->lbSMFA->hasFocus(); }, 1000));
        ChannelsPage()->UpdateArrows();
        // A channel selected in the focused list A enables One to B and not One to A.
        QVERIFY(ChannelsPage()->acOneToB->isEnabled());
        QVERIFY(!ChannelsPage()->acOneToA->isEnabled());
        QList<QRect> After;
        for (QAction* Arrow : {ChannelsPage()->acOneToB, ChannelsPage()->acOneToA, ChannelsPage()->acAllToB, ChannelsPage()->acAllToA})
            for (QObject* Object : Arrow->associatedObjects())
                if (auto* Button = qobject_cast<QToolButton*>(Object))
                    After << Button->geometry();
        // Enabling an arrow moves or resizes no button.
        QCOMPARE(After, Places);
        Setup->hide();
    }

    // Ports C and D added, their devices chosen and channels put on them in the
    // matrix; OK sends the channels there, and the file keeps it. Port D removed
    // again: its channels play on the ports they had besides it, or on Port A.
    void addedPortsAndTheMatrixReachTheController()
    {
        // Four outputs, so Port C and Port D can each get a device of their own.
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C", "Synth D"}, {"Keys"});
        Window->show();
        WhileOpen([this] {
            CheckPortEntry(PortsPage()->lbOutputsA, 1);
            CheckPortEntry(PortsPage()->lbOutputsB, 2);
            // MorePortDevices(2) is Port C's device box, hidden while only Port A and Port B
            // exist; removing is greyed at two ports.
            QVERIFY(!PortsPage()->MorePortDevices(2)->isVisible());
            QVERIFY(!PortsPage()->btnRemovePort->isEnabled());
            PortsPage()->btnAddPort->click();
            PortsPage()->btnAddPort->click();
            QCOMPARE(PortsPage()->PortCount(), 4);
            QVERIFY(PortsPage()->MorePortDevices(2)->isVisible() && PortsPage()->MorePortDevices(3)->isVisible());
            QCOMPARE(PortsPage()->MorePortDevices(2)->currentText(), QString("(Brak)"));
            // Index 0 is the none entry, so index 3 is the third device and 4 the fourth.
            PortsPage()->MorePortDevices(2)->setCurrentIndex(3); // Synth C
            PortsPage()->MorePortDevices(3)->setCurrentIndex(4); // Synth D
            // With more than two ports the page shows the matrix without being asked.
            QVERIFY(ChannelsPage()->ShowsMatrix());
            // MatrixCell takes the port first and the zero-based channel second: (2, 2) is Port C,
            // channel 3.
            ChannelsPage()->MatrixCell(2, 2)->click(); // channel 3 to Port C ...
            ChannelsPage()->MatrixCell(0, 2)->click(); // ... alone
            ChannelsPage()->MatrixCell(3, 4)->click(); // channel 5 layered on Port A and Port D
            ChannelsPage()->MatrixCell(1, 5)->click(); // channel 6 layered on Port A, Port B and Port D
            ChannelsPage()->MatrixCell(3, 5)->click();
            // Channel 3 reads "C" because Port C was ticked before Port A was unticked; a
            // channel's last port cannot be taken away.
            QCOMPARE(MatrixText(*Setup), QString("A,A,C,A,AD,ABD,A,A,A,A,A,A,A,A,A,A"));
            ChannelsPage()->btnTab1OK->click();
        });
        QCOMPARE(Window->Player()->PortStates().size(), size_t(4));
        // Records are cleared so Sent shows only the messages below.
        Loopback().ClearRecords();
        // In a MIDI note-on status byte the low four bits give the channel: 0x90 is channel 1,
        // 0x92 channel 3, 0x94 channel 5 and 0x95 channel 6.
        for (const uint8_t Status : {0x90, 0x92, 0x94, 0x95})
            VirtualMIDIPort.OnShortMessage(-1, MakeShortEvent(Status, 60, 100));
        // Sent(2) and Sent(3) are Synth C and Synth D by device index: channel 1 reaches A only, 3
        // C only, 5 A and D, 6 A, B and D.
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 60, 100}, {0x94, 60, 100}, {0x95, 60, 100}}));
        QCOMPARE(Sent(SynthB), (TMessages{{0x95, 60, 100}}));
        QCOMPARE(Sent(2), (TMessages{{0x92, 60, 100}}));
        QCOMPARE(Sent(3), (TMessages{{0x94, 60, 100}, {0x95, 60, 100}}));

        WhileOpen([this] {
            // Reopening shows the four ports in effect, not the default two.
            QCOMPARE(PortsPage()->PortCount(), 4); // as in effect
            QCOMPARE(PortsPage()->MorePortDevices(3)->currentText(), QString("Synth D"));
            // Removes the last port, Port D.
            PortsPage()->btnRemovePort->click();
            QVERIFY(!PortsPage()->MorePortDevices(3)->isVisible());
            QVERIFY(!ChannelsPage()->MatrixCell(3, 4)->isVisible());
            // Channels 5 and 6 lose D: "AD" becomes "A" and "ABD" becomes "AB".
            QCOMPARE(MatrixText(*Setup), QString("A,A,C,A,A,AB,A,A,A,A,A,A,A,A,A,A"));
            QCOMPARE(ChannelsPage()->ChannelPorts()[4], PortBit(0)); // Port D forgotten, not only hidden
            PortsPage()->btnTab0OK->click();
        });
        QCOMPARE(Window->Player()->PortStates().size(), size_t(3));
        Loopback().ClearRecords();
        VirtualMIDIPort.OnShortMessage(-1, MakeShortEvent(0x94, 60, 100));
        QCOMPARE(Sent(SynthA), (TMessages{{0x94, 60, 100}}));
        // Synth D receives nothing once Port D is gone.
        QCOMPARE(Sent(3), TMessages{});
        Window.reset();
        const QByteArray Bytes = SettingsBytes();
        QVERIFY(Bytes.contains("<PortCIndex>Synth C</PortCIndex>"));
        // The file has no element at all for the removed port.
        QVERIFY(!Bytes.contains("<PortDIndex>"));
        QVERIFY(Bytes.contains("<ChannelPorts>A,A,C,A,A,AB,A,A,A,A,A,A,A,A,A,A</ChannelPorts>"));
    }

    // Taking a channel's only port away would leave it silent: the cell stays ticked and the page says why.
    void aChannelKeepsItsLastPort()
    {
        // A third port switches the channels page to the matrix.
        PortsPage()->btnAddPort->click();
        QCheckBox* Only = ChannelsPage()->MatrixCell(0, 6);
        // Unticking Port A for channel 7, index 6, is refused: the cell stays ticked and the
        // channel's set is still Port A alone.
        Only->click();
        QVERIFY(Only->isChecked());
        QCOMPARE(ChannelsPage()->ChannelPorts()[6], PortBit(0));
        // The page's label names the channel that kept its port.
        QVERIFY(ChannelsPage()->labTab1->text().contains("Kanał 7"));
        ChannelsPage()->MatrixCell(2, 6)->click(); // once on Port C too, Port A can go
        Only->click();
        QVERIFY(!Only->isChecked());
        // PortBit(2) alone: channel 7 now plays on Port C only.
        QCOMPARE(ChannelsPage()->ChannelPorts()[6], PortBit(2));
    }

    // With Port A and Port B alone the lists and arrows stay; the matrix is one tick
    // away, shows what the arrows did, and stays while a channel plays on both.
    void withTwoPortsTheListsAndTheMatrixShowTheSameSplit()
    {
        QVERIFY(!ChannelsPage()->ShowsMatrix());
        Select(ChannelsPage()->lbSMFA, "10");
        ChannelsPage()->acOneToBExecute();
        // With two ports the matrix is off at start; the tick turns it on.
        ChannelsPage()->chkMatrix->click();
        QVERIFY(ChannelsPage()->ShowsMatrix());
        // Channel 10, index 9, moved to B above shows as Port B ticked and Port A not.
        QVERIFY(ChannelsPage()->MatrixCell(1, 9)->isChecked() && !ChannelsPage()->MatrixCell(0, 9)->isChecked());
        ChannelsPage()->MatrixCell(1, 0)->click(); // channel 1 on both
        // A channel on both ports cannot be shown in the two lists, so going back to them is
        // greyed.
        QVERIFY(!ChannelsPage()->chkMatrix->isEnabled());
        ChannelsPage()->MatrixCell(0, 0)->click(); // channel 1 to Port B alone: the lists can say it again
        QVERIFY(ChannelsPage()->chkMatrix->isEnabled());
        ChannelsPage()->chkMatrix->click();
        QVERIFY(!ChannelsPage()->ShowsMatrix());
        // 0x0201 holds bits 0 and 9, channels 1 and 10, so the mask is 0xFDFE and list B shows
        // those two.
        QCOMPARE(ChannelsPage()->ChannelMask(), uint16_t(0xFFFF & ~0x0201));
        QCOMPARE(Texts(ChannelsPage()->lbSMFB), Channels({1, 10}));
        // The settings keep the split per channel, in the same form ChannelPortsOfMask derives
        // from the mask.
        QCOMPARE(Setup->Settings().ChannelPorts, ChannelPortsOfMask(0xFDFE));
    }

    // The option reaches the controller: a song naming two ports plays on them only while it is ticked.
    void theSongPortsOptionReachesTheController()
    {
        QVERIFY(PortsPage()->chkSongPorts->isChecked()); // ticked by default
        const QString Song = WriteScratchFile("two ports.mid", TwoPortSong());
        // Unticked first, then ticked, each applied by OK before the song is opened, so each open
        // sees the option in effect.
        for (const bool Ticked : {false, true}) {
            WhileOpen([this, Ticked] {
                PortsPage()->chkSongPorts->setChecked(Ticked);
                PortsPage()->btnTab0OK->click();
            });
            // The song names two ports, so whether the player uses them follows only from the
            // option.
            QVERIFY(Window->Player()->Open(Song));
            QCOMPARE(Window->Player()->SongPortsInUse(), Ticked);
            QCOMPARE(Window->Player()->Split().SongPorts(), Ticked);
        }
        WhileOpen([this] {
            PortsPage()->chkSongPorts->setChecked(false);
            PortsPage()->btnTab0OK->click();
        });
        Window.reset();
        QVERIFY(SettingsBytes().contains("<SongPorts>0</SongPorts>"));
        // A new window reads the unticked option back from the file.
        Window = NewMainWindow();
        Setup = Window->frmSetup();
        WhileOpen([this] { QVERIFY(!PortsPage()->chkSongPorts->isChecked()); });
    }

    // With all eight ports, each control can be reached by keyboard and is named for a screen reader.
    void everyControlHasANameAndTheKeyboardAddsPorts()
    {
        Setup->show();
        PortsPage()->btnAddPort->setFocus();
        // Starts at 2 because Port A and Port B are already there; each Space on the add button
        // adds one port and moves focus to its device box.
        for (int Port = 2; Port < MaxOutputPorts; ++Port) {
            QTest::keyClick(PortsPage()->btnAddPort, Qt::Key_Space);
            QCOMPARE(Setup->focusWidget(), static_cast<QWidget*>(PortsPage()->MorePortDevices(Port))); // its device next
            // Focus is put back on the add button for the next press.
            PortsPage()->btnAddPort->setFocus();
        }
        QCOMPARE(PortsPage()->PortCount(), MaxOutputPorts);
        // At MaxOutputPorts the add button is greyed.
        QVERIFY(!PortsPage()->btnAddPort->isEnabled());
        // The names join the channel number, counted from 1, and the port letter.
        QCOMPARE(ChannelsPage()->MatrixCell(2, 2)->accessibleName(), QString("Kanał 3 → Port C"));
        QCOMPARE(ChannelsPage()->MatrixCell(7, 15)->accessibleName(), QString("Kanał 16 → Port H"));
        QTest::keyClick(ChannelsPage()->MatrixCell(7, 15), Qt::Key_Space);
        // Space ticks Port H for channel 16 while Port A stays, giving A and H.
        QCOMPARE(ChannelsPage()->ChannelPorts()[15], static_cast<TPortSet>(PortBit(0) | PortBit(7)));
        for (int Page = 0; Page < 2; ++Page) {
            Setup->pagSetup->setCurrentIndex(Page);
            for (QWidget* Control : Setup->findChildren<QWidget*>()) {
                // Only visible controls a Tab press can reach are checked; the tab bar is skipped.
                if (!Control->isVisibleTo(Setup) || !(Control->focusPolicy() & Qt::TabFocus) || qobject_cast<QTabBar*>(Control))
                    continue;
                const auto* Button = qobject_cast<QAbstractButton*>(Control);
                // A button's text counts as its name; other controls need an accessible name.
                const bool Named = !Control->accessibleName().isEmpty() || (Button != nullptr && !Button->text().isEmpty());
                // A failure names the control's object name and class.
                QVERIFY2(Named, qPrintable(Control->objectName() + " " + Control->metaObject()->className()));
            }
        }
        Setup->hide();
    }

    void theSoundFontButtonPutsTheChosenFileInTheField()
    {
        const QString Current = WriteScratchFile("fonts/Obecny.sf2", "RIFF");
        // The second name has a space and the other extension, .sf3.
        const QString Other = WriteScratchFile("fonts/Inny GM.sf3", "RIFF");
        PortsPage()->edSoundFont->setText(Current);
        QStringList Filters;
        QString Folder;
        QTimer::singleShot(0, this, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY2(Dialog != nullptr, "no file dialog");
            // Filters and Folder are captured inside the dialog's modal loop and checked after
            // click returns.
            Filters = Dialog->nameFilters();
            Folder = Dialog->directory().absolutePath();
            Dialog->selectFile(Other);
            static_cast<QDialog*>(Dialog)->accept(); // as its Open button does
        });
        PortsPage()->btnSoundFont->click();
        QCOMPARE(PortsPage()->edSoundFont->text(), Other);
        // The first filter must cover both extensions.
        QVERIFY(!Filters.isEmpty() && Filters.first().endsWith("(*.sf2 *.sf3)"));
        // The dialog starts in the folder of the file already in the field.
        QCOMPARE(Folder, QFileInfo(Current).absolutePath());
        // The settings take the sound font from the field.
        QCOMPARE(Setup->Settings().SoundFont, Other);
    }

    void cancellingTheSoundFontDialogKeepsTheField()
    {
        PortsPage()->edSoundFont->setText("/mój/bank.sf2");
        // Cancels the dialog from inside its own modal loop.
        QTimer::singleShot(0, this, [] {
            if (QWidget* Dialog = QApplication::activeModalWidget())
                qobject_cast<QDialog*>(Dialog)->reject();
        });
        PortsPage()->btnSoundFont->click();
        // Cancelling leaves the field as it was, even holding a path that does not exist.
        QCOMPARE(PortsPage()->edSoundFont->text(), QString("/mój/bank.sf2"));
    }

    void theWindowOpensCentredOverTheMainWindowWithAFrameToMoveIt()
    {
        // A fixed position, so the centre of the main window is known before the settings window
        // opens over it.
        Window->move(200, 150);
        Window->show();
        // Frame geometry is known only once the window has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
        QPoint Centre;
        QTimer::singleShot(0, this, [this, &Centre] {
            // Read while the settings window is open, then rejected to end its loop.
            Centre = Setup->frameGeometry().center();
            Setup->reject();
        });
        Window->acSetupExecute();
        QVERIFY(!(Setup->windowFlags() & Qt::FramelessWindowHint));
        // The two centres may differ by at most four pixels in x and y together, room for
        // rounding.
        QVERIFY((Centre - Window->frameGeometry().center()).manhattanLength() <= 4);
    }
};

BIVOXA_APP_TEST(SetupWindowTest)
#include "SetupWindowTest.moc"
