// The settings of one run without any window: what config.xml gives at the
// start, the settings in effect reaching the controller, and the one write at
// the close with the window's own settings and its error reporting.
#include "AppTest.h"

#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "cmpMidiOutput.h"
#include "settings/SettingsSession.h"
#include "platform/SynthOutput.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Writes a whole config.xml with the given body inside a Settings root, creating its folder first;
// QVERIFY returns from this helper only, so a failed open does not stop the calling test.
void WriteSettings(const QByteArray& Body)
{
    QDir().mkpath(QFileInfo(SettingsFileName()).path());
    QFile File(SettingsFileName());
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Bivoxa OEM-->\r\n<Settings>" + Body + "</Settings>\r\n");
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// content that was written.
QByteArray ReadSettings()
{
    QFile File(SettingsFileName());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// What Action writes to standard error.
QByteArray StandardErrorOf(const std::function<void()>& Action)
{
    const QString Path = Scratch().filePath("stderr.txt");
    // The flush before the redirect keeps earlier buffered output out of the capture, and the
    // flush after Action moves its output into the file before the real descriptor is restored.
    std::fflush(stderr);
    // This duplicate keeps the real standard error open so that dup2 can put it back once Action
    // has run.
    const int Saved = ::dup(STDERR_FILENO);
    FILE* Capture = std::fopen(QFile::encodeName(Path).constData(), "w");
    ::dup2(::fileno(Capture), STDERR_FILENO);
    Action();
    std::fflush(stderr);
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
    // The capture is closed only after standard error points back at Saved; the file is then read
    // again from its path.
    std::fclose(Capture);
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The first value is written as MainWindowLeft and the fourth as MainWindowHeight; the trailing
// flags true, false, true appear as -1, 0 and -1 under Auto, Random and Repeat.
const TWindowSettings Window{{10, 20, 400, 440, false}, "/muzyka", "/listy", true, false, true};

} // namespace

class SettingsSessionTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts without config.xml, and TakeBoxes drains boxes left by earlier tests, so
    // the box counts below start from zero.
    void init()
    {
        QFile::remove(SettingsFileName());
        TakeBoxes();
    }
    // The audio variable set by the first-start test is cleared here so that it cannot reach later
    // tests.
    void cleanup() { ::unsetenv("BIVOXA_SYNTH_AUDIO"); }

    void theCloseWritesOnceWithTheWindowsOwnSettings()
    {
        WriteSettings("<MIDISettings><MIDIOutputs><PortBIndex>Synth A</PortBIndex><SMFMask>7</SMFMask></MIDIOutputs></MIDISettings>");
        TSettingsSession Session;
        QCOMPARE(Session.Stored().PortB, QString("Synth A"));
        QCOMPARE(Session.Stored().ChannelPorts, ChannelPortsOfMask(7));
        // Only the channel mask differs from what is stored; the written file must carry the
        // in-effect 65023 rather than the stored 7.
        TSettings Chosen = Session.Stored();
        Chosen.ChannelPorts = ChannelPortsOfMask(65023);
        Session.SetInEffect(Chosen);
        Session.WriteAtClose(Window);
        const QByteArray Written = ReadSettings();
        for (const char* Expected : {"<MainWindowLeft>10</MainWindowLeft>", "<MainWindowHeight>440</MainWindowHeight>",
                 "<LastOpenFolder>/muzyka</LastOpenFolder>", "<LastSaveFolder>/listy</LastSaveFolder>", "<Auto>-1</Auto>",
                 "<Random>0</Random>", "<Repeat>-1</Repeat>", "<PortBIndex>Synth A</PortBIndex>", "<SMFMask>65023</SMFMask>"})
            QVERIFY2(Written.contains(Expected), Expected);
        // A second close with empty window settings and the stored settings back in effect must
        // leave the file byte for byte as it was, so only the first close writes.
        Session.SetInEffect(Session.Stored());
        Session.WriteAtClose({});
        QCOMPARE(ReadSettings(), Written);
        QVERIFY(Session.Saved());
        QVERIFY(TakeBoxes().empty());
    }

    // The user may still mend a file that could be neither read nor set aside.
    void anUnreadableFileThatStaysInPlaceIsNeverWritten()
    {
        const QString Aside = SettingsFileName() + ".bad";
        // A folder at the aside path stops the unreadable file from being moved there, so it stays
        // in place.
        QDir().mkpath(Aside + "/in the way");
        // An element that is never closed makes the file unreadable.
        WriteSettings("<WindowSettings>");
        const QByteArray Broken = ReadSettings();
        TSettingsSession Session;
        // The unreadable file is reported in exactly one box, and the defaults take its place.
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QVERIFY(Session.Stored() == DefaultSettings());
        Session.WriteAtClose(Window);
        QCOMPARE(ReadSettings(), Broken);
        QVERIFY(TakeBoxes().empty());
        QDir(Aside).removeRecursively();
    }

    void aWriteErrorIsToldWhereSomeoneSeesIt_data()
    {
        QTest::addColumn<bool>("BySignal");
        QTest::newRow("the user's close: a box") << false;
        QTest::newRow("a close by a signal: standard error") << true;
    }

    void aWriteErrorIsToldWhereSomeoneSeesIt()
    {
        QFETCH(bool, BySignal);
        const QString Saved = SettingsFileName();
        // The path runs through a plain file named blocker, so its folder cannot be created and
        // the write fails; SettingsFileName is assigned through the reference it returns and is
        // restored before any check.
        SettingsFileName() = WriteScratchFile("blocker", "x") + "/Marvessa/config.xml";
        TSettingsSession Session;
        if (BySignal)
            Session.SetClosingBySignal();
        const QByteArray Error = StandardErrorOf([&Session] { Session.WriteAtClose(Window); });
        SettingsFileName() = Saved;
        QVERIFY(!Session.Saved());
        // A close by the user reports the failure in one box and prints nothing; a close by a
        // signal prints to standard error and shows no box.
        QCOMPARE(TakeBoxes().size(), size_t(BySignal ? 0 : 1));
        QCOMPARE(Error.startsWith("Podczas zapisu ustawień wystąpił błąd: Nie można utworzyć pliku w folderze:"), BySignal);
    }

    // A device listed again later is opened by the refresh, without a box.
    void theControllerGetsTheSettingsInEffectAndADeviceThatCameBack()
    {
        // PortA names Synth C, which the device list does not hold at the start, so that port
        // stays closed until the list changes.
        WriteSettings("<MIDISettings><MIDIOutputs><PortAIndex>Synth C</PortAIndex><PortBIndex>Synth A</PortBIndex>"
                      "<SMFMask>255</SMFMask></MIDIOutputs></MIDISettings>");
        TEngine Engine;
        TPlayer Player(Engine);
        TSettingsSession Session;
        Session.SetInEffect(Session.Stored());
        // The absent PortA device gives no error here.
        QVERIFY(Session.ApplyTo(Player).isEmpty());
        QCOMPARE(Player.Split().ChannelMask(), uint16_t(255));
        QVERIFY(!Engine.PortA().Active());
        QCOMPARE(Engine.PortB().PortId(), Session.Devices().Outputs.indexOf("Synth A"));
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys"});
        QVERIFY(Session.RefreshDevices(&Player).isEmpty());
        // No refresh follows this shorter list, so the port the earlier refresh opened stays
        // active.
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QVERIFY(Engine.PortA().Active());
        QCOMPARE(Engine.PortA().PortId(), Session.Devices().Outputs.indexOf("Synth C"));
        QCOMPARE(Session.InEffect().PortA, QString("Synth C"));
        QVERIFY(TakeBoxes().empty());
    }

    // The first start's own choice stays chosen when it cannot open, and is tried
    // again when the settings open; its failures show in the port states, not in
    // boxes, until the user's OK makes the choice theirs.
    void aFirstStartKeepsItsSynthesizerThatCannotOpenWithoutABox()
    {
        TEngine Engine;
        TPlayer Player(Engine);
        TSettingsSession Session;
        if (!Session.Devices().Outputs.contains(BuiltInSynthName))
            QSKIP("the built-in synthesizer is not listed: run with BIVOXA_LOOPBACK_SYNTH=1");
        ::setenv("BIVOXA_SYNTH_AUDIO", "file:/no/such/folder/out.wav", 1);
        QCOMPARE(Session.Stored().PortA, QString(BuiltInSynthName));
        QCOMPARE(Session.Stored().PortB, QString(BuiltInSynthName));
        QVERIFY(Session.ApplyTo(Player).isEmpty());
        // The sound font loads in the background, so the port states are read only after loading
        // ends.
        QVERIFY(WaitFor([&Player] { return !Player.LoadingSoundFont(); }));
        QCOMPARE(Session.InEffect().PortA, QString(BuiltInSynthName));
        QCOMPARE(Session.InEffect().PortB, QString(BuiltInSynthName));
        QVERIFY(!Engine.PortA().Active() && !Engine.PortB().Active());
        for (const TPortState& Port : Player.PortStates())
            QCOMPARE(Port.Fault.Short, QString("brak wyjścia audio"));
        // Neither this retry nor the first apply may show a box while the choice is still the
        // first start's own.
        QVERIFY(Session.RefreshDevices(&Player).isEmpty()); // the settings window opens
        QVERIFY(TakeBoxes().empty());
        Session.WriteAtClose(Window);
        QVERIFY(ReadSettings().contains("<PortAIndex>Syntezator wbudowany</PortAIndex>"));
        QVERIFY(ReadSettings().contains("<PortBIndex>Syntezator wbudowany</PortBIndex>"));
        // The user's OK: the failure is told.
        const TPlayerErrors Chosen = Session.ApplyTo(Player);
        QCOMPARE(Chosen.size(), 1);
        QCOMPARE(Chosen[0].Caption, QString(BuiltInSynthName));
        QCOMPARE(Session.RefreshDevices(&Player).size(), 1);
        // The next start, where sound can be made, opens it.
        if (!QFileInfo::exists(DefaultSoundFontPath))
            QSKIP("no default General MIDI sound font");
        ::setenv("BIVOXA_SYNTH_AUDIO", ("file:" + Scratch().filePath("first.wav")).toUtf8().constData(), 1);
        TSettingsSession Next;
        QVERIFY(Next.ApplyTo(Player).isEmpty());
        QVERIFY(Engine.PortA().Active() && Engine.PortB().Active());
        QVERIFY(QFileInfo::exists(Scratch().filePath("first.wav")));
    }
};

BIVOXA_APP_TEST(SettingsSessionTest)
#include "SettingsSessionTest.moc"
