// config.xml: the exact bytes written, the rules for reading it back, and two
// mended faults (characters Windows-1250 lacks; a failed write keeps the old file).
#include "AppTest.h"

#include "settings/SettingsXml.h"
#include "support/TeskUtils.h"
#include "cmpMidiPlayer.h"
#include "platform/SynthOutput.h"
#include "playback/Engine.h"
#include "playback/Transport.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Lets TSynthEffects be used as a QTest data column, as keepsTheEffectsOnlyWhereNotDefault_data
// does.
Q_DECLARE_METATYPE(TSynthEffects)

namespace {

// The fixed head that writesTheExactBytes expects before the root element, with CRLF line endings.
// Tests that write a settings file by hand put it first, and filesNotOursAreIgnoredWhole shows
// that a file without the identifying comment is not read.
const QByteArray Prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<!--Do not remove comment lines! Nie usuwaj komentarzy-->\r\n"
                          "<!--Bivoxa OEM-->\r\n"
                          "<!--Version: 2009.1.0a-->\r\n"
                          "<!--E-mail: bivoxa@marvessa.example-->\r\n";

// Creates the settings folder when it is missing and replaces any earlier file with the given
// bytes exactly as they are.
void WriteSettings(const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(SettingsFileName()).path());
    QFile File(SettingsFileName());
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

// Gives an empty array when the file is missing or cannot be opened, so a comparison against
// expected bytes fails cleanly.
QByteArray ReadSettings()
{
    QFile File(SettingsFileName());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Wraps elements in the Settings and WindowSettings elements a settings file needs to be read.
QByteArray Window(const QByteArray& Children) { return "<Settings><WindowSettings>" + Children + "</WindowSettings></Settings>"; }

// Wraps elements in the Settings, MIDISettings and MIDIOutputs elements where the port and channel
// settings are read.
QByteArray Outputs(const QByteArray& Children)
{
    return "<Settings><MIDISettings><MIDIOutputs>" + Children + "</MIDIOutputs></MIDISettings></Settings>";
}

// "A,B,AB,..." as the file has it.
TChannelPorts Matrix(const QString& Text)
{
    // Each letter sets one port bit through PortBit(letter - 'A'), so the entry "AC" sets ports 0
    // and 2 for its channel. Entries after the sixteenth are ignored, and channels with no entry
    // stay at zero.
    TChannelPorts Result{};
    const QStringList Entries = Text.split(',');
    for (qsizetype Channel = 0; Channel < Entries.size() && Channel < 16; ++Channel)
        for (const QChar Letter : Entries[Channel])
            Result[static_cast<size_t>(Channel)] |= PortBit(Letter.unicode() - 'A');
    return Result;
}

} // namespace

// Every test reads or writes the single file named by SettingsFileName. Opening a main window
// reads it, and destroying the window writes it, so a block ending around Open() is one start and
// one close.
class SettingsFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> Open() { return NewMainWindow(); }

private slots:
    // Removing the file makes each test start from the defaults. Emptying the recorded message
    // boxes means each test counts only its own.
    void init()
    {
        QFile::remove(SettingsFileName());
        TakeBoxes();
    }

    void writesTheExactBytes()
    {
        // One folder name has a Polish letter and the other is Cyrillic with characters XML must
        // escape, so the bytes below show how each kind is written.
        const QString Open = Scratch().filePath("Muzyka ł");
        const QString Save = Scratch().filePath("Музыка & <nuty>");
        {
            // Written as this->Open because the local QString named Open hides the member
            // function.
            auto Main = this->Open();
            Main->move(10, 20);
            Main->resize(360, 440);
            Main->FLastOpenFolder = Open;
            Main->FLastSaveFolder = Save;
            Main->chkRepeat->setChecked(true);
        }
        // Booleans are written as -1 for true and 0 for false. A missing port is written as
        // (Brak), and 65535 leaves every channel on Port A. The Polish letter is written as a
        // two-digit reference, the Cyrillic letters as four-digit references, and &, < and > as
        // entities.
        const QByteArray Expected = Prolog
            + "  <Settings>\r\n"
              "    <WindowSettings>\r\n"
              "      <MainWindowLeft>10</MainWindowLeft>\r\n"
              "      <MainWindowTop>20</MainWindowTop>\r\n"
              "      <MainWindowWidth>360</MainWindowWidth>\r\n"
              "      <MainWindowHeight>440</MainWindowHeight>\r\n"
              "      <MainWindowMaximized>0</MainWindowMaximized>\r\n"
              "      <LastOpenFolder>"
            + Scratch().path().toUtf8()
            + "/Muzyka &#xb3;</LastOpenFolder>\r\n"
              "      <LastSaveFolder>"
            + Scratch().path().toUtf8()
            + "/&#x041c;&#x0443;&#x0437;&#x044b;&#x043a;&#x0430; &amp; &lt;nuty&gt;</LastSaveFolder>\r\n"
              "      <Auto>0</Auto>\r\n"
              "      <Random>0</Random>\r\n"
              "      <Repeat>-1</Repeat>\r\n"
              "    </WindowSettings>\r\n"
              "    <MIDISettings>\r\n"
              "      <MIDIInputs/>\r\n"
              "      <MIDIOutputs>\r\n"
              "        <PortAIndex>(Brak)</PortAIndex>\r\n"
              "        <PortBIndex>(Brak)</PortBIndex>\r\n"
              "        <SMFMask>65535</SMFMask>\r\n"
              "      </MIDIOutputs>\r\n"
              "      <SoundFont/>\r\n"
              "      <SendSysex>0</SendSysex>\r\n"
              "    </MIDISettings>\r\n"
              "  </Settings>\r\n";
        QCOMPARE(ReadSettings(), Expected);

        // Read back: the Windows-1250 letter and the Cyrillic name both survive.
        QDir().mkpath(Open);
        QDir().mkpath(Save);
        auto Main = this->Open();
        QCOMPARE(Main->FLastOpenFolder, Open);
        QCOMPARE(Main->FLastSaveFolder, Save);
        QVERIFY(Main->chkRepeat->isChecked());
        // A clean read shows no message box.
        QVERIFY(TakeBoxes().empty());
    }

    void writesChoicesAndChannels()
    {
        {
            auto Main = Open();
            // Input 0 and output entry 2 appear in the file below as Keys and Synth B.
            Main->frmSetup()->PortsPage()->lbInputs->item(0)->setCheckState(Qt::Checked);
            CheckPortEntry(Main->frmSetup()->PortsPage()->lbOutputsA, 2);
            // 65023 is 65535 minus 512, so bit 9 is clear and channel 10 leaves Port A for Port B.
            // The file keeps the number as it is.
            Main->frmSetup()->ChannelsPage()->SetChannelMask(65023);
            Main->ApplySettings(); // as the settings window's OK does
        }
        const QByteArray Bytes = ReadSettings();
        QVERIFY(Bytes.contains("      <MIDIInputs>\r\n        <MIDIInput>Keys</MIDIInput>\r\n      </MIDIInputs>\r\n"));
        QVERIFY(Bytes.contains("<PortAIndex>Synth B</PortAIndex>"));
        QVERIFY(Bytes.contains("<SMFMask>65023</SMFMask>"));
        auto Main = Open();
        // On reopening, entry 2 is chosen for Port A and entry 0, no port, for Port B.
        QCOMPARE(Main->frmSetup()->PortsPage()->SelectedPortA(), 2);
        QCOMPARE(Main->frmSetup()->PortsPage()->SelectedPortB(), 0);
        QVERIFY(Main->frmSetup()->PortsPage()->InputActive(0));
        QCOMPARE(Main->frmSetup()->ChannelsPage()->ChannelMask(), uint16_t(65023));
    }

    void keepsTheSynthesizerOptions()
    {
        // The path holds a Polish letter and an &, both of which are escaped in the file.
        const QString SoundFont = Scratch().filePath("Banki ł/GM & GS.sf2");
        {
            auto Main = Open();
            Main->frmSetup()->PortsPage()->edSoundFont->setText(SoundFont);
            Main->frmSetup()->PortsPage()->chkSendSysex->setChecked(true);
            Main->ApplySettings();
            QVERIFY(Main->Player()->Engine().Sequencer().SendSysex());
        }
        const QByteArray Bytes = ReadSettings();
        // SoundFont and SendSysex follow MIDIOutputs inside MIDISettings, in that order.
        QVERIFY(Bytes.contains("      </MIDIOutputs>\r\n      <SoundFont>" + Scratch().path().toUtf8()
            + "/Banki &#xb3;/GM &amp; GS.sf2</SoundFont>\r\n      <SendSysex>-1</SendSysex>\r\n    </MIDISettings>\r\n"));
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->PortsPage()->edSoundFont->text(), SoundFont);
        QVERIFY(Main->frmSetup()->PortsPage()->chkSendSysex->isChecked());
        // The reopened option reaches the sequencer again through ApplySettings.
        Main->ApplySettings();
        QVERIFY(Main->Player()->Engine().Sequencer().SendSysex());
    }

    // On by default and then left out of the file, as the exact bytes above show.
    void keepsTheSongLoopsOptionWhenItIsOff()
    {
        {
            // The option starts on. Turned off, it is written as 0 after SendSysex. Turned on
            // again, the element is left out, so an older reader sees no change.
            auto Main = Open();
            QVERIFY(Main->frmSetup()->PortsPage()->chkSongLoops->isChecked());
            Main->frmSetup()->PortsPage()->chkSongLoops->setChecked(false);
            Main->ApplySettings();
        }
        QVERIFY(ReadSettings().contains(
            "      <SendSysex>0</SendSysex>\r\n      <SongLoops>0</SongLoops>\r\n    </MIDISettings>\r\n"));
        {
            auto Main = Open();
            QVERIFY(!Main->frmSetup()->PortsPage()->chkSongLoops->isChecked());
            Main->frmSetup()->PortsPage()->chkSongLoops->setChecked(true);
            Main->ApplySettings();
        }
        QVERIFY(!ReadSettings().contains("SongLoops"));
    }

    // The gap between songs and the count-in, each written after the elements before
    // them and only when it differs from its default (a file at the defaults reads as
    // writesTheExactBytes shows it).
    void keepsHowTheListPlaysOn()
    {
        {
            auto Main = Open();
            // A gap of 12 seconds sets the transport's gap timer to 12000 ms.
            Main->frmSetup()->edSongGap->setValue(12);
            Main->frmSetup()->chkCountIn->setChecked(true);
            Main->ApplySettings();
            QCOMPARE(Main->Transport().GapTimer()->interval(), 12000);
        }
        const QByteArray Bytes = ReadSettings();
        // SongGap is written last in WindowSettings, after Repeat, and CountIn last in
        // MIDISettings, after SendSysex.
        QVERIFY(Bytes.contains("      <Repeat>0</Repeat>\r\n      <SongGap>12</SongGap>\r\n    </WindowSettings>\r\n"));
        QVERIFY(Bytes.contains("      <SendSysex>0</SendSysex>\r\n      <CountIn>-1</CountIn>\r\n    </MIDISettings>\r\n"));
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->edSongGap->value(), 12);
        QVERIFY(Main->frmSetup()->chkCountIn->isChecked());
        Main->ApplySettings();
        QCOMPARE(Main->Transport().GapTimer()->interval(), 12000);
    }

    // The master volume follows <SendSysex>, and only when it is not full.
    void keepsTheVolumeAfterTheSysexOption_data()
    {
        QTest::addColumn<int>("Volume");
        QTest::addColumn<QByteArray>("Written");
        // Volumes 0 and 55 are written straight after SendSysex. Full volume, 100, is the default
        // and is left out.
        QTest::newRow("silent") << 0 << QByteArray("<SendSysex>0</SendSysex>\r\n      <Volume>0</Volume>\r\n");
        QTest::newRow("part") << 55 << QByteArray("<SendSysex>0</SendSysex>\r\n      <Volume>55</Volume>\r\n");
        QTest::newRow("full") << 100 << QByteArray("<SendSysex>0</SendSysex>\r\n    </MIDISettings>");
    }

    void keepsTheVolumeAfterTheSysexOption()
    {
        QFETCH(int, Volume);
        QFETCH(QByteArray, Written);
        TSettings Settings = DefaultSettings();
        Settings.Volume = Volume;
        // The document is built and written in memory, without a window, then read back with the
        // defaults as the fallback for anything missing.
        const QByteArray Bytes = WriteXmlDocument(SettingsDocument(Settings));
        QVERIFY2(Bytes.contains(Written), Bytes.constData());
        QCOMPARE(SettingsFromDocument(ReadXmlDocument(Bytes), DefaultSettings()).Volume, Volume);
    }

    // The window's slider is the master volume: it comes back at the next start.
    void theVolumeSliderIsKeptAcrossAStart()
    {
        {
            auto Main = Open();
            // The slider is found by object name. Moving it sets the player's volume at once,
            // without ApplySettings, and the close writes 35.
            auto* Slider = Main->findChild<QSlider*>("sldVolume");
            QVERIFY(Slider != nullptr);
            QCOMPARE(Slider->accessibleName(), QString("Głośność"));
            Slider->setValue(35);
            QCOMPARE(Main->Player()->Volume(), 35);
        }
        QVERIFY(ReadSettings().contains("      <Volume>35</Volume>\r\n"));
        auto Main = Open();
        QCOMPARE(Main->findChild<QSlider*>("sldVolume")->value(), 35);
        QCOMPARE(Main->Player()->Volume(), 35);
    }

    void aVolumeOutOfRangeIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("Volume");
        QTest::addColumn<int>("Read");
        // Values past 100, negative or not a number keep the default 100. Blanks around a number
        // are trimmed, so " 40 " reads as 40.
        QTest::newRow("past full") << QByteArray("101") << 100;
        QTest::newRow("negative") << QByteArray("-1") << 100;
        QTest::newRow("not a number") << QByteArray("głośno") << 100;
        QTest::newRow("blanks round it") << QByteArray(" 40 ") << 40;
    }

    void aVolumeOutOfRangeIsIgnored()
    {
        QFETCH(QByteArray, Volume);
        QFETCH(int, Read);
        const QByteArray Bytes = Prolog + "<Settings><MIDISettings><Volume>" + Volume + "</Volume></MIDISettings></Settings>";
        QCOMPARE(SettingsFromDocument(ReadXmlDocument(Bytes), DefaultSettings()).Volume, Read);
    }

    // The reverb and chorus are written only where they leave FluidSynth's defaults, and read back.
    void keepsTheEffectsOnlyWhereNotDefault_data()
    {
        QTest::addColumn<TSynthEffects>("Effects");
        QTest::addColumn<QByteArray>("Written");
        // The field order is reverb on, reverb level, chorus on, chorus level. The rows show the
        // defaults to be reverb on at 90 and chorus on at 20, since changing only the reverb
        // switch writes nothing else.
        QTest::newRow("defaults") << TSynthEffects{} << QByteArray("<SendSysex>0</SendSysex>\r\n    </MIDISettings>");
        QTest::newRow("reverb off") << TSynthEffects{false, 90, true, 20}
                                    << QByteArray("<SendSysex>0</SendSysex>\r\n      <Reverb>0</Reverb>\r\n    </MIDISettings>");
        // Only the levels differ here, so only the two level elements are written. A chorus level
        // of 0 is written because it is not the default.
        QTest::newRow("levels") << TSynthEffects{true, 35, true, 0}
                                << QByteArray("      <ReverbLevel>35</ReverbLevel>\r\n      <ChorusLevel>0</ChorusLevel>\r\n");
        QTest::newRow("all changed") << TSynthEffects{false, 100, false, 100}
                                     << QByteArray("<Reverb>0</Reverb>\r\n      <ReverbLevel>100</ReverbLevel>\r\n      "
                                                   "<Chorus>0</Chorus>\r\n      <ChorusLevel>100</ChorusLevel>\r\n");
    }

    void keepsTheEffectsOnlyWhereNotDefault()
    {
        QFETCH(TSynthEffects, Effects);
        QFETCH(QByteArray, Written);
        TSettings Settings = DefaultSettings();
        Settings.Effects = Effects;
        const QByteArray Bytes = WriteXmlDocument(SettingsDocument(Settings));
        QVERIFY2(Bytes.contains(Written), Bytes.constData());
        QVERIFY(SettingsFromDocument(ReadXmlDocument(Bytes), DefaultSettings()).Effects == Effects);
    }

    void aMalformedEffectLevelKeepsTheDefault_data()
    {
        QTest::addColumn<QByteArray>("Level");
        QTest::addColumn<int>("Read");
        // A reverb level outside 0 to 100, not a number or empty keeps the default 90.
        QTest::newRow("past full") << QByteArray("101") << 90;
        QTest::newRow("negative") << QByteArray("-5") << 90;
        QTest::newRow("not a number") << QByteArray("dużo") << 90;
        QTest::newRow("empty") << QByteArray("") << 90;
        QTest::newRow("blanks round it") << QByteArray(" 40 ") << 40;
    }

    void aMalformedEffectLevelKeepsTheDefault()
    {
        QFETCH(QByteArray, Level);
        QFETCH(int, Read);
        const QByteArray Bytes =
            Prolog + "<Settings><MIDISettings><ReverbLevel>" + Level + "</ReverbLevel></MIDISettings></Settings>";
        QCOMPARE(SettingsFromDocument(ReadXmlDocument(Bytes), DefaultSettings()).Effects.ReverbLevel, Read);
    }

    // The settings window's effect controls are what is applied and kept.
    void theEffectControlsAreKeptAcrossAStart()
    {
        {
            auto Main = Open();
            // The controls are found by object name. Applying hands the synthesizer reverb off
            // with chorus level 55, while the other two values stay at their defaults.
            auto* Reverb = Main->frmSetup()->findChild<QCheckBox*>("chkReverb");
            auto* ChorusLevel = Main->frmSetup()->findChild<QSpinBox*>("edChorusLevel");
            QVERIFY(Reverb != nullptr && ChorusLevel != nullptr);
            QCOMPARE(ChorusLevel->accessibleName(), QString("Poziom: Chorus"));
            Reverb->setChecked(false);
            ChorusLevel->setValue(55);
            Main->ApplySettings();
            QVERIFY(SynthEffects() == (TSynthEffects{false, 90, true, 55}));
        }
        QVERIFY(ReadSettings().contains("      <Reverb>0</Reverb>\r\n      <ChorusLevel>55</ChorusLevel>\r\n"));
        auto Main = Open();
        QVERIFY(!Main->frmSetup()->findChild<QCheckBox*>("chkReverb")->isChecked());
        // With the reverb off, its level box is disabled after the reopen.
        QVERIFY(!Main->frmSetup()->findChild<QSpinBox*>("edReverbLevel")->isEnabled());
        QCOMPARE(Main->frmSetup()->findChild<QSpinBox*>("edChorusLevel")->value(), 55);
    }

    void aGapOutsideItsRangeIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("Gap");
        QTest::addColumn<int>("Read");
        // Gaps from 0 to 30 seconds are kept. Anything else, including 31, -1 and text, reads as
        // 0.
        QTest::newRow("the longest") << QByteArray("30") << 30;
        QTest::newRow("past the longest") << QByteArray("31") << 0;
        QTest::newRow("negative") << QByteArray("-1") << 0;
        QTest::newRow("not a number") << QByteArray("pięć") << 0;
    }

    void aGapOutsideItsRangeIsIgnored()
    {
        QFETCH(QByteArray, Gap);
        QFETCH(int, Read);
        WriteSettings(Prolog + Window("<SongGap>" + Gap + "</SongGap>"));
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->edSongGap->value(), Read);
        // An out-of-range gap is dropped without a message box.
        QVERIFY(TakeBoxes().empty());
    }

    // A path is the file's name to the byte: blanks at either end are part of it.
    void keepsTheSoundFontPathAsItIs_data()
    {
        QTest::addColumn<QString>("Path");
        QTest::newRow("blank before") << " /banki/gm.sf2";
        QTest::newRow("blank after") << "/banki/gm.sf2 ";
        QTest::newRow("blanks at both ends") << "  /banki/g m.sf2  ";
    }

    void keepsTheSoundFontPathAsItIs()
    {
        QFETCH(QString, Path);
        {
            auto Main = Open();
            Main->frmSetup()->PortsPage()->edSoundFont->setText(Path);
            // The window's settings hold the path as typed, blanks included. It is written into
            // the element without trimming and read back the same.
            QCOMPARE(Main->frmSetup()->Settings().SoundFont, Path);
            Main->ApplySettings();
        }
        QVERIFY(ReadSettings().contains("<SoundFont>" + Path.toUtf8() + "</SoundFont>"));
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->PortsPage()->edSoundFont->text(), Path);
    }

    // Files written before the synthesizer's options read as before: the default
    // sound font, no system-exclusive data from songs.
    void filesWithoutTheSynthesizerOptionsReadAsBefore()
    {
        // A file with only Port A and the mask: Synth A is entry 1 and mask 7 puts channels 1 to 3
        // on Port A. The sound font stays empty and the sysex option off.
        WriteSettings(Prolog + Outputs("<PortAIndex>Synth A</PortAIndex><SMFMask>7</SMFMask>"));
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->PortsPage()->edSoundFont->text(), QString());
        QVERIFY(!Main->frmSetup()->PortsPage()->chkSendSysex->isChecked());
        QCOMPARE(Main->frmSetup()->PortsPage()->SelectedPortA(), 1);
        QCOMPARE(Main->frmSetup()->ChannelsPage()->ChannelMask(), uint16_t(7));
        QVERIFY(TakeBoxes().empty());
    }

    void windowGeometryRules_data()
    {
        // The width of the primary screen's work area is used to build a row that reaches past its
        // right edge.
        const int WorkWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
        QTest::addColumn<QList<int>>("Stored"); // left, top, width, height; -1 leaves the element out
        QTest::addColumn<bool>("Horizontal");
        QTest::addColumn<bool>("Vertical");
        // Left goes with width and top with height, and each pair is applied or refused as a
        // whole. A width of 350 is accepted and 349 is not. A height of 335 is refused where 420
        // is accepted. A missing height refuses the vertical pair.
        QTest::newRow("minimum width applies, minimum height does not") << QList<int>{5, 6, 350, 335} << true << false;
        QTest::newRow("both pairs applied") << QList<int>{5, 6, 400, 420} << true << true;
        // Left at WorkWidth - 100 with width 400 runs 300 pixels past the work area, so the
        // horizontal pair is refused.
        QTest::newRow("partly outside the work area") << QList<int>{WorkWidth - 100, 6, 400, 420} << false << true;
        QTest::newRow("missing height") << QList<int>{5, 6, 400, -1} << true << false;
        QTest::newRow("too narrow") << QList<int>{5, 6, 349, 400} << false << true;
        // Sums past the integer limit once wrapped round into range.
        QTest::newRow("left at the integer limit") << QList<int>{INT_MAX, 6, 400, 420} << false << true;
        QTest::newRow("top at the integer limit") << QList<int>{5, INT_MAX, 400, 420} << true << false;
        QTest::newRow("width at the integer limit") << QList<int>{5, 6, INT_MAX, 420} << false << true;
        QTest::newRow("height at the integer limit") << QList<int>{5, 6, 400, INT_MAX} << true << false;
    }

    void windowGeometryRules()
    {
        QFETCH(QList<int>, Stored);
        QFETCH(bool, Horizontal);
        QFETCH(bool, Vertical);
        // The size and place a window takes with no settings file, used for any pair that is
        // refused. Closing that window writes a file, which is removed again before the test
        // writes its own.
        const QRect Own = [this] {
            auto Plain = Open();
            return QRect(Plain->pos(), Plain->size());
        }();
        QFile::remove(SettingsFileName());
        QByteArray Values;
        const char* Names[] = {"MainWindowLeft", "MainWindowTop", "MainWindowWidth", "MainWindowHeight"};
        // A stored value of -1 leaves that element out of the file entirely.
        for (int I = 0; I < 4; ++I)
            if (Stored[I] >= 0)
                Values += QByteArray("<") + Names[I] + ">" + QByteArray::number(Stored[I]) + "</" + Names[I] + ">";
        WriteSettings(Prolog + Window(Values));
        auto Main = Open();
        // Stored values are expected for each pair that is applied, and the plain window's values
        // for each pair that is not.
        const QRect Expected(Horizontal ? Stored[0] : Own.left(), Vertical ? Stored[1] : Own.top(),
            Horizontal ? Stored[2] : Own.width(), Vertical ? Stored[3] : Own.height());
        QCOMPARE(QRect(Main->pos(), Main->size()), Expected);
    }

    void theWindowComesBackWhereItWasClosed()
    {
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        WriteSettings(Prolog + Window("<MainWindowLeft>100</MainWindowLeft><MainWindowTop>80</MainWindowTop>"
                                      "<MainWindowWidth>400</MainWindowWidth><MainWindowHeight>440</MainWindowHeight>"));
        // Three starts in a row must open and close at the same numbers, so the saved place cannot
        // drift by the size of the frame.
        for (int Start = 0; Start < 3; ++Start) { // restore, close, and again: the same numbers
            auto Main = Open();
            Main->show();
            QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
            // The stored numbers describe the outer frame. Without a frame this check could not
            // tell the frame from the inside.
            QVERIFY2(Main->frameGeometry() != Main->geometry(), "the platform draws no frame");
            QCOMPARE(Main->frameGeometry(), QRect(100, 80, 400, 440));
            QVERIFY(Screen.contains(Main->frameGeometry()));
            QVERIFY(Main->close());
            QVERIFY(ReadSettings().contains("<MainWindowLeft>100</MainWindowLeft>\r\n      <MainWindowTop>80</MainWindowTop>\r\n"
                                            "      <MainWindowWidth>400</MainWindowWidth>\r\n"
                                            "      <MainWindowHeight>440</MainWindowHeight>\r\n"));
        }
    }

    void aWindowClosedMaximizedComesBackMaximizedOverItsNormalPlace()
    {
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        WriteSettings(Prolog + Window("<MainWindowLeft>100</MainWindowLeft><MainWindowTop>80</MainWindowTop>"
                                      "<MainWindowWidth>400</MainWindowWidth><MainWindowHeight>440</MainWindowHeight>"));
        {
            auto Main = Open();
            Main->show();
            QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
            Main->showMaximized();
            // Waits until the window is really maximized and wider than its normal 400 before
            // closing, so the close sees the maximized state.
            QVERIFY(WaitFor([&Main] { return Main->isMaximized() && Main->frameGeometry().width() > 400; }));
            QVERIFY(Main->close());
        }
        // The normal place and size are kept as they were, with MainWindowMaximized -1 written
        // after them.
        QVERIFY(ReadSettings().contains("<MainWindowWidth>400</MainWindowWidth>\r\n      <MainWindowHeight>440</MainWindowHeight>\r\n"
                                        "      <MainWindowMaximized>-1</MainWindowMaximized>\r\n"));
        auto Main = Open();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        QVERIFY(WaitFor([&Main] { return Main->isMaximized(); }));
        QVERIFY(Screen.contains(Main->frameGeometry()));
        Main->showNormal();
        WaitFor([&Main] { return !Main->isMaximized() && Main->frameGeometry().width() < 800; }); // the platform reports late
        // Restoring from maximized returns the window to the normal place it was saved with.
        QCOMPARE(Main->frameGeometry(), QRect(100, 80, 400, 440));
    }

    void masksOutOfRangeAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("Mask");
        QTest::addColumn<int>("Expected");
        // A mask of 0 is accepted and puts all sixteen channels on Port B. Values past 65535,
        // negative, or not a number keep 0xFFFF.
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("65023") << QByteArray("65023") << 65023;
        QTest::newRow("65536") << QByteArray("65536") << 0xFFFF;
        QTest::newRow("negative") << QByteArray("-1") << 0xFFFF;
        QTest::newRow("not a number") << QByteArray("abc") << 0xFFFF;
    }

    void masksOutOfRangeAreIgnored()
    {
        QFETCH(QByteArray, Mask);
        QFETCH(int, Expected);
        WriteSettings(Prolog + Outputs("<SMFMask>" + Mask + "</SMFMask>"));
        auto Main = Open();
        QCOMPARE(int(Main->frmSetup()->ChannelsPage()->ChannelMask()), Expected);
        if (Expected == 0)
            QCOMPARE(Main->frmSetup()->ChannelsPage()->lbSMFB->count(), 16);
    }

    // Beyond Port A and Port B, after <SMFMask>: the ports in use, the matrix and the option turned off.
    void writesTheMatrixAfterTheMaskInItsOrder()
    {
        TSettings Settings = DefaultSettings();
        // Channels with A in their entry are 1, 2, 4, 7 and 8 to 15, which are bits 0, 1, 3, 6 and
        // 7 to 14. 1 + 2 + 8 + 64 + 32640 = 32715, the SMFMask written below. Port C is written
        // with its letter escaped, and the empty Port D as (Brak).
        Settings.PortA = "Synth A";
        Settings.MorePorts = {"Synth ł", ""};
        Settings.ChannelPorts = Matrix("A,A,B,AB,C,D,ACD,A,A,A,A,A,A,A,A,B");
        Settings.SongPorts = false;
        const QByteArray Bytes = WriteXmlDocument(SettingsDocument(Settings));
        QVERIFY2(Bytes.contains("      <MIDIOutputs>\r\n"
                                "        <PortAIndex>Synth A</PortAIndex>\r\n"
                                "        <PortBIndex>(Brak)</PortBIndex>\r\n"
                                "        <SMFMask>32715</SMFMask>\r\n"
                                "        <PortCIndex>Synth &#xb3;</PortCIndex>\r\n"
                                "        <PortDIndex>(Brak)</PortDIndex>\r\n"
                                "        <ChannelPorts>A,A,B,AB,C,D,ACD,A,A,A,A,A,A,A,A,B</ChannelPorts>\r\n"
                                "        <SongPorts>0</SongPorts>\r\n"
                                "      </MIDIOutputs>\r\n"),
            Bytes.constData());
    }

    void theMatrixComesBack_data()
    {
        QTest::addColumn<QStringList>("MorePorts");
        QTest::addColumn<QString>("ChannelPorts");
        QTest::addColumn<bool>("SongPorts");
        QTest::addColumn<bool>("Written"); // <ChannelPorts> in the file
        // With two ports and each channel on just one of them, the mask says it all, so
        // ChannelPorts is not written. A layered channel (AB) or any third port, even one that no
        // channel uses, makes it written.
        QTest::newRow("two ports, a mask") << QStringList{} << "A,B,A,B,A,A,A,A,B,B,B,B,B,B,B,B" << true << false;
        QTest::newRow("two ports, layered") << QStringList{} << "AB,B,A,B,A,A,A,A,B,B,B,B,B,B,B,B" << true << true;
        QTest::newRow("four ports, one each") << QStringList{"Synth A", "Synth B"} << "A,A,A,A,B,B,B,B,C,C,C,C,D,D,D,D" << true << true;
        QTest::newRow("a third port no channel uses") << QStringList{"Synth A"} << "A,B,A,B,A,A,A,A,B,B,B,B,B,B,B,B" << true << true;
        // Six more ports give Ports C to H. The empty name at E is kept in place, and song ports
        // off writes SongPorts 0.
        QTest::newRow("eight ports, song ports off") << QStringList{"C", "D", "", "F", "G", "H"}
                                                     << "ABCDEFGH,H,G,F,E,D,C,B,A,AH,BG,CF,DE,A,A,A" << false << true;
        QTest::newRow("song ports off alone") << QStringList{} << "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A" << false << false;
    }

    void theMatrixComesBack()
    {
        QFETCH(QStringList, MorePorts);
        QFETCH(QString, ChannelPorts);
        QFETCH(bool, SongPorts);
        QFETCH(bool, Written);
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Settings.MorePorts = MorePorts;
        Settings.ChannelPorts = Matrix(ChannelPorts);
        Settings.SongPorts = SongPorts;
        // Writes through the same path a window's close uses, with errors shown as boxes, so a
        // failed write would leave a box for the last check.
        QVERIFY(WriteSettingsFile(Settings, TErrorReport::Box));
        const QByteArray Bytes = ReadSettings();
        QCOMPARE(Bytes.contains("<ChannelPorts>" + ChannelPorts.toUtf8() + "</ChannelPorts>"), Written);
        QCOMPARE(Bytes.contains("<SongPorts>0</SongPorts>"), !SongPorts);
        QCOMPARE(Bytes.contains("<PortCIndex>"), !MorePorts.isEmpty());
        // Read with an empty TSettings as the fallback, so every value checked comes from the
        // file.
        const TSettings Read = ReadSettingsFile(TSettings{}).Settings;
        QCOMPARE(Read.MorePorts, MorePorts);
        QVERIFY(Read.ChannelPorts == Settings.ChannelPorts);
        QCOMPARE(Read.SongPorts, SongPorts);
        QCOMPARE(Read.Ports(), Settings.Ports());
        QVERIFY(TakeBoxes().empty());
    }

    // <ChannelPorts> wins over the mask; one that cannot be read leaves the
    // matrix at its default, every channel on Port A, and keeps the ports.
    void readsOrRefusesTheMatrix_data()
    {
        QTest::addColumn<QByteArray>("Elements");
        QTest::addColumn<QString>("Expected");
        QTest::addColumn<int>("MorePorts");
        const QByteArray TwoPorts = "<PortAIndex>Synth A</PortAIndex><PortBIndex>Synth B</PortBIndex><SMFMask>255</SMFMask>";
        const QByteArray FourPorts = TwoPorts + "<PortCIndex>Synth A</PortCIndex><PortDIndex>(Brak)</PortDIndex>";
        // Mask 255 alone puts channels 1 to 8 on A and 9 to 16 on B.
        QTest::newRow("the mask alone") << TwoPorts << "A,A,A,A,A,A,A,A,B,B,B,B,B,B,B,B" << 0;
        QTest::newRow("the matrix wins") << FourPorts + "<ChannelPorts>D,C,B,A,AB,CD,ABCD,A,A,A,A,A,A,A,A,A</ChannelPorts>"
                                         << "D,C,B,A,AB,CD,ABCD,A,A,A,A,A,A,A,A,A" << 2;
        // Blanks around entries are trimmed.
        QTest::newRow("blanks around entries") << FourPorts + "<ChannelPorts> D , C,B,A,A,A,A,A,A,A,A,A,A,A,A,A </ChannelPorts>"
                                               << "D,C,B,A,A,A,A,A,A,A,A,A,A,A,A,A" << 2;
        // Refused in turn: 15 entries, 17 entries, a port E beyond the four defined, an unknown
        // letter X, a lower-case d, an empty entry, empty text, and semicolons as separators.
        const QByteArray Refused[] = {"D,C,B,A,A,A,A,A,A,A,A,A,A,A,A", "D,C,B,A,A,A,A,A,A,A,A,A,A,A,A,A,A",
            "D,C,B,A,A,A,A,A,A,A,A,A,A,A,A,E", "X,C,B,A,A,A,A,A,A,A,A,A,A,A,A,A", "d,C,B,A,A,A,A,A,A,A,A,A,A,A,A,A",
            "D,,B,A,A,A,A,A,A,A,A,A,A,A,A,A", "", "D;C;B;A;A;A;A;A;A;A;A;A;A;A;A;A"};
        for (const QByteArray& Text : Refused)
            QTest::newRow("refused: " + Text) << FourPorts + "<ChannelPorts>" + Text + "</ChannelPorts>"
                                              << "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A" << 2;
        // Port C is used although only Ports A and B are defined, so the matrix is refused.
        QTest::newRow("refused: a port without a device element")
            << TwoPorts + "<ChannelPorts>A,C,A,A,A,A,A,A,A,A,A,A,A,A,A,A</ChannelPorts>" << "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A" << 0;
        // A PortDIndex with no PortCIndex before it is not read, so no extra ports are kept and
        // the matrix naming D is refused.
        QTest::newRow("a port after a gap is not read")
            << TwoPorts + "<PortDIndex>Synth A</PortDIndex><ChannelPorts>A,B,A,A,A,A,A,A,A,A,A,A,A,A,A,D</ChannelPorts>"
            << "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A" << 0;
    }

    void readsOrRefusesTheMatrix()
    {
        QFETCH(QByteArray, Elements);
        QFETCH(QString, Expected);
        QFETCH(int, MorePorts);
        WriteSettings(Prolog + Outputs(Elements));
        const TSettings Read = ReadSettingsFile(TSettings{}).Settings;
        QCOMPARE(Read.PortA, QString("Synth A"));
        QCOMPARE(Read.MorePorts.size(), MorePorts);
        QVERIFY2(Read.ChannelPorts == Matrix(Expected), qPrintable(Expected));
        QVERIFY(TakeBoxes().empty());
    }

    void songPortsAreOnUnlessTheFileSaysOff()
    {
        for (const auto& [Element, Expected] : {std::pair{QByteArray(), true}, {"<SongPorts>0</SongPorts>", false},
                 {"<SongPorts>-1</SongPorts>", true}, {"<SongPorts>False</SongPorts>", false}}) {
            // With no SongPorts element the option is on. 0 and False turn it off, and -1 leaves
            // it on.
            WriteSettings(Prolog + Outputs("<SMFMask>7</SMFMask>" + Element));
            QCOMPARE(ReadSettingsFile(TSettings{}).Settings.SongPorts, Expected);
        }
    }

    // The settings window shows Port A and Port B: its OK keeps the ports beyond
    // them and the channels the user did not move.
    void theSettingsWindowKeepsTheMatrixBeyondWhatItShows()
    {
        WriteSettings(Prolog + Outputs("<PortAIndex>Synth A</PortAIndex><PortBIndex>Synth B</PortBIndex><SMFMask>1</SMFMask>"
                                       "<PortCIndex>Synth A</PortCIndex><ChannelPorts>AC,B,C,B,B,B,B,B,B,B,B,B,B,B,B,B</ChannelPorts>"));
        {
            auto Main = Open();
            QCOMPARE(Main->frmSetup()->ChannelsPage()->ChannelMask(), uint16_t(1));
            // The page shows only the mask over Ports A and B. Setting 0x0003 turns channel 2 from
            // B to A. Channel 1 keeps AC and channel 3 keeps C, although their mask bits alone
            // would not say so.
            Main->frmSetup()->ChannelsPage()->SetChannelMask(0x0003); // channel 2 moved to Port A
            Main->ApplySettings();
            QCOMPARE(Main->Player()->Split().PortCount(), 3);
            QVERIFY(Main->Player()->Split().ChannelPorts() == Matrix("AC,A,C,B,B,B,B,B,B,B,B,B,B,B,B,B"));
        }
        // Port C and the merged matrix are written back.
        QVERIFY(ReadSettings().contains("<PortCIndex>Synth A</PortCIndex>\r\n"
                                        "        <ChannelPorts>AC,A,C,B,B,B,B,B,B,B,B,B,B,B,B,B</ChannelPorts>"));
    }

    void filesNotOursAreIgnoredWhole_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        // A file without the identifying comment, or with a root other than Settings, is not read
        // at all. Its mask of 0 never takes effect, and no box is shown.
        QTest::newRow("no identifying comment")
            << QByteArray("<?xml version=\"1.0\"?>\r\n<!--Other-->\r\n") + Outputs("<SMFMask>0</SMFMask>");
        QTest::newRow("another root") << Prolog + "<Config><MIDISettings><MIDIOutputs><SMFMask>0</SMFMask>"
                                                  "</MIDIOutputs></MIDISettings></Config>";
    }

    void filesNotOursAreIgnoredWhole()
    {
        QFETCH(QByteArray, Bytes);
        WriteSettings(Bytes);
        auto Main = Open();
        QCOMPARE(Main->frmSetup()->ChannelsPage()->ChannelMask(), uint16_t(0xFFFF));
        QVERIFY(TakeBoxes().empty());
    }

    void readsFilesWrittenOnWindows()
    {
        QDir().mkpath(Scratch().filePath("Muzyka ł"));
        // A byte reference in Windows-1250, a byte-order mark, a device name with "&".
        WriteSettings("\xEF\xBB\xBF" + Prolog + "<Settings><WindowSettings><LastOpenFolder>" + Scratch().path().toUtf8()
            + "/Muzyka &#xB3;</LastOpenFolder><Auto>True</Auto><Random>7</Random></WindowSettings>"
              "<MIDISettings><MIDIOutputs><PortBIndex>Synth A</PortBIndex><PortAIndex>Nowhere</PortAIndex>"
              "</MIDIOutputs></MIDISettings></Settings>");
        auto Main = Open();
        QCOMPARE(Main->FLastOpenFolder, Scratch().filePath("Muzyka ł"));
        QVERIFY(Main->chkAuto->isChecked());
        QVERIFY(Main->chkRandom->isChecked());
        QCOMPARE(Main->frmSetup()->PortsPage()->SelectedPortB(), 1);
        QCOMPARE(Main->frmSetup()->PortsPage()->SelectedPortA(), 3); // no such device: it stays chosen, marked missing
        // A device that does not exist stays chosen as an extra entry with (niedostępne) added to
        // its name.
        QCOMPARE(Main->frmSetup()->PortsPage()->lbOutputsA->item(3)->text(), QString("Nowhere (niedostępne)"));
    }

    void aBrokenFileIsKeptAsideAndReported()
    {
        const QString Aside = SettingsFileName() + ".bad";
        // An older .bad file is put in place first, to show that the new broken file replaces it.
        WriteScratchFile("older.bad", "an older broken file");
        QFile::remove(Aside);
        QVERIFY(QFile::copy(Scratch().filePath("older.bad"), Aside));
        // Removing the last 11 bytes cuts "</Settings>" from the end.
        const QByteArray Broken = Prolog + Outputs("<SMFMask>7</SMFMask>").chopped(11); // the root left open
        WriteSettings(Broken);
        auto Main = Open();
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        // One read-error box shows the parser's message and names config.xml.bad. The broken file
        // is moved there, so no settings file remains while the window is open.
        QVERIFY(Boxes[0].Text.startsWith("Podczas odczytu ustawień wystąpił błąd: \r\n"));
        QVERIFY(Boxes[0].Text.endsWith("\r\nPlik zachowano jako config.xml.bad."));
        QCOMPARE(Boxes[0].Caption, QString("odczyt ustawień"));
        QCOMPARE(QFileInfo::exists(SettingsFileName()), false);
        // The close writes the defaults afresh; the user's file stays aside, in place of the older one.
        Main.reset();
        QFile Kept(Aside);
        QVERIFY(Kept.open(QIODevice::ReadOnly));
        QCOMPARE(Kept.readAll(), Broken);
        QVERIFY(ReadSettings().contains("<SMFMask>65535</SMFMask>"));
        QVERIFY(TakeBoxes().empty());
        QFile::remove(Aside);
    }

    // A settings file is a few kilobytes: one past a megabyte is not read, but
    // set aside as unreadable.
    void aFileOverAMegabyteIsSetAsideUnread_data()
    {
        QTest::addColumn<int>("Size");
        QTest::addColumn<int>("ChannelMask");
        // MaxSettingsFileBytes is the one-megabyte limit. The file is padded with blanks after the
        // root, so a file of exactly the limit is still read with mask 7, while one byte more is
        // refused.
        QTest::newRow("one megabyte") << MaxSettingsFileBytes << 7;
        QTest::newRow("a byte more") << MaxSettingsFileBytes + 1 << 0xFFFF;
        QTest::newRow("64 megabytes") << 64 * MaxSettingsFileBytes << 0xFFFF;
    }

    void aFileOverAMegabyteIsSetAsideUnread()
    {
        QFETCH(int, Size);
        QFETCH(int, ChannelMask);
        QFile::remove(UnreadableSettingsFileName());
        const QByteArray Settings = Prolog + Outputs("<SMFMask>7</SMFMask>");
        // Read directly, without a window. A refused file gives one box and a .bad copy of its
        // full size. In the accepted row no copy exists, and QFileInfo reports size 0 for it.
        WriteSettings(Settings + QByteArray(Size - Settings.size(), ' '));
        QCOMPARE(int(PortAChannels(ReadSettingsFile(TSettings{}).Settings.ChannelPorts)), ChannelMask);
        const auto Boxes = TakeBoxes();
        const bool Refused = ChannelMask != 7;
        QCOMPARE(Boxes.size(), size_t(Refused ? 1 : 0));
        QCOMPARE(QFileInfo(UnreadableSettingsFileName()).size(), Refused ? Size : 0);
        if (Refused)
            QVERIFY(Boxes[0].Text.endsWith("\r\nPlik zachowano jako config.xml.bad."));
        QFile::remove(UnreadableSettingsFileName());
    }

    void anUnreadableFileThatCannotBeSetAsideIsLeftAsItIs()
    {
        const QString Aside = SettingsFileName() + ".bad";
        // A folder with contents stands where the .bad copy would go, so the broken file cannot be
        // moved aside.
        QDir().mkpath(Aside + "/in the way"); // a folder with contents: no file may replace it
        const QByteArray Broken = Prolog + "<Settings><WindowSettings>";
        WriteSettings(Broken);
        Open().reset();
        QCOMPARE(ReadSettings(), Broken);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1)); // the read error only: the close writes nothing
        // The box says the file stays unchanged and the settings will not be saved. The close then
        // writes nothing, so the broken bytes stay as they were.
        QVERIFY(Boxes[0].Text.endsWith(
            "\r\nNie udało się zachować pliku jako config.xml.bad: zostaje bez zmian, a ustawienia nie zostaną zapisane."));
        QDir(Aside).removeRecursively();
    }

    void aSettingsPathThatIsNoFileIsLeftWhereItIs()
    {
        // A folder stands at the settings path. It is left in place, with no .bad copy, and gives
        // one box on reading and a second on writing.
        QDir().mkpath(SettingsFileName());
        Open().reset();
        QVERIFY(QFileInfo(SettingsFileName()).isDir());
        QVERIFY(!QFileInfo::exists(SettingsFileName() + ".bad"));
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(2)); // it could be neither read nor written
        QVERIFY(!Boxes[0].Text.contains("config.xml.bad"));
        QVERIFY(Boxes[1].Text.startsWith("Podczas zapisu ustawień wystąpił błąd:\r\n"));
        QDir(SettingsFileName()).removeRecursively();
    }

    void aSettingsFifoDoesNotHoldTheStartAndIsReplaced()
    {
        QVERIFY(QDir().mkpath(QFileInfo(SettingsFileName()).path()));
        // A named pipe at the settings path. The start must not wait on it: reading fails with one
        // box and no .bad copy, and the close replaces it with a regular file holding the
        // defaults.
        QVERIFY(::mkfifo(QFile::encodeName(SettingsFileName()).constData(), 0600) == 0);
        Open().reset();
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1)); // the read error only: the close writes the settings in its place
        QVERIFY(Boxes[0].Text.startsWith("Podczas odczytu ustawień wystąpił błąd: \r\n"));
        QVERIFY(!Boxes[0].Text.contains("config.xml.bad"));
        QVERIFY(QFileInfo(SettingsFileName()).isFile());
        QVERIFY(ReadSettings().contains("<SMFMask>65535</SMFMask>"));
    }

    void aFailedWriteKeepsTheOldFile()
    {
        // A valid file with mask 7 to compare against after the failed write.
        WriteSettings(Prolog + Outputs("<SMFMask>7</SMFMask>"));
        const QByteArray Old = ReadSettings();
        auto Main = Open();
        // Files may grow to 100 bytes only: the new file cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit Saved;
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit Small = Saved;
        Small.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &Small);
        // The close tries to write the settings under the 100-byte limit. The limit is lifted
        // straight after, so the checks and the tests that follow can write again.
        Main.reset();
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        // The earlier bytes are still there after the failed write. One write-error box carries
        // the caption Zapis ustawień.
        QCOMPARE(ReadSettings(), Old);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QVERIFY(Boxes[0].Text.startsWith("Podczas zapisu ustawień wystąpił błąd:\r\n"));
        QCOMPARE(Boxes[0].Caption, QString("Zapis ustawień"));
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        const QString Saved = SettingsFileName();
        const QString Blocker = WriteScratchFile("blocker", "x");
        // SettingsFileName returns an assignable reference. A regular file stands where a folder
        // is needed, so the settings folder cannot be made. The path is restored before any check,
        // so a failing check cannot leave it in place for later tests.
        SettingsFileName() = Blocker + "/Marvessa/config.xml";
        Open().reset();
        SettingsFileName() = Saved;
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Text,
            "Podczas zapisu ustawień wystąpił błąd:\r\nNie można utworzyć pliku w folderze:\r\n" + Blocker + "/Marvessa");
    }

    void escapesAndReferences()
    {
        // The five XML specials become named entities.
        QCOMPARE(EscapeXmlText("a&b<c>\"d'"), QString("a&amp;b&lt;c&gt;&quot;d&apos;"));
        // Letters outside ASCII become numeric references: two hex digits for Ł, ó and the third
        // letter, four for æ and 中. Plain ASCII letters such as d stay as they are.
        QCOMPARE(EscapeXmlText("Łódź æ 中"), QString("&#xa3;&#xf3;d&#x9f; &#x00e6; &#x4e2d;"));
        // Reading accepts hex references in either case and decimal ones: &#179; gives ł and &#65;
        // gives A. Comments are collected without their delimiters.
        const TXmlDocument Read = ReadXmlDocument(
            "<!--Bivoxa OEM--><Settings><A>&#xa3;&#179;&#x00e6;&#x4e2d;&#65;</A></Settings>");
        QCOMPARE(Read.Root.Child("A")->Text, QString("Łłæ中A"));
        QCOMPARE(Read.Comments, QStringList{"Bivoxa OEM"});
    }
};

BIVOXA_APP_TEST(SettingsFileTest)
#include "SettingsFileTest.moc"
