// The settings window against a real JACK server: the program's ports are named by
// role and stay connected across OK presses that change nothing, the lists show other
// programs' ports only, and devices that come and go are listed at the next opening.
// And the main window through a restart of the server: the ports come back by themselves.
#include "JackPeer.h"
#include "JackServerRestart.h"

#include "SettingsWindowDriver.h"
#include "SmfBytes.h"
#include "support/TeskUtils.h"
#include "cmpMidiOutput.h"
#include "platform/MidiDevices.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/PortStatus.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <jack/jack.h>

#include <cstdlib>
#include <memory>

namespace {

// A client that lists ports and counts the server's port registrations and connections.
class TJackWatcher {
public:
    // Opens a client of its own without starting a server, so a missing server throws here; both
    // callbacks are set before jack_activate, because JACK takes callbacks only on an inactive
    // client.
    TJackWatcher()
    {
        FClient = jack_client_open("watcher", JackNoStartServer, nullptr);
        if (FClient == nullptr)
            throw std::runtime_error("no JACK server");
        // Each callback ignores its flag, so a registration and an unregistration each add one, as
        // do a connection and a disconnection; the counter is atomic because JACK calls these on
        // its notification thread, not the test's.
        jack_set_port_registration_callback(FClient, [](jack_port_id_t, int, void* Self) { ++static_cast<TJackWatcher*>(Self)->FChanges; }, this);
        jack_set_port_connect_callback(FClient, [](jack_port_id_t, jack_port_id_t, int, void* Self) { ++static_cast<TJackWatcher*>(Self)->FChanges; }, this);
        jack_activate(FClient);
    }
    // Must run before the server is killed, as CloseClients does, since libjack frees clients of a
    // dead server at the next open in the process.
    ~TJackWatcher() { jack_client_close(FClient); }

    // Registrations, unregistrations, connections and disconnections seen so far.
    int Changes() const { return FChanges.load(); }

    // Sorted by name: JACK lists ports in the order they were made.
    QStringList Ports(const char* Pattern) const
    {
        // Pattern is a regular expression on full port names, and only MIDI ports are listed; for
        // example, "^Bivoxa" gives the program's own ports.
        QStringList Names;
        if (const char** Found = jack_get_ports(FClient, Pattern, JACK_DEFAULT_MIDI_TYPE, 0)) {
            for (const char** Port = Found; *Port != nullptr; ++Port)
                Names << *Port;
            jack_free(Found);
        }
        Names.sort();
        return Names;
    }

    QStringList Connections(const QString& Port) const
    {
        QStringList Names;
        // An unknown name, such as a port already unregistered, gives an empty list rather than
        // failing. The names are left in JACK's order, which the tests can ignore because they
        // compare at most one connection per port.
        jack_port_t* Handle = jack_port_by_name(FClient, Port.toUtf8().constData());
        if (Handle == nullptr)
            return Names;
        if (const char** Found = jack_port_get_all_connections(FClient, Handle)) {
            for (const char** Other = Found; *Other != nullptr; ++Other)
                Names << *Other;
            jack_free(Found);
        }
        return Names;
    }

private:
    jack_client_t* FClient;
    std::atomic<int> FChanges{0};
};

// The texts are kept in row order, so an index into the result is a row of List.
QStringList Texts(const QListWidget* List)
{
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
        Result << List->item(I)->text();
    return Result;
}

// Gives -1 when no entry has that exact text, since a suffix such as a mark of absence makes the
// text differ.
int Row(const QListWidget* List, const QString& Text) { return static_cast<int>(Texts(List).indexOf(Text)); }

// Gives the first checked row, or -1 when none is checked, so comparing it with Row passes when
// both are -1.
int CheckedRow(const QListWidget* List)
{
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            return I;
    return -1;
}

// Waits for JACK's notifications, which arrive on a thread of their own.
bool Eventually(const std::function<bool()>& Done)
{
    // Keeps the Qt event loop running while polling, for up to three seconds, and gives false when
    // Done never held.
    return QTest::qWaitFor(Done, 3000);
}

// A minute of song on channel 1: program 5 and volume 100, then a note every quarter second.
void WriteLongSong(const QString& Path)
{
    // Program change 5 and controller 7 at 100, both at delta 0, so the synthesizer's state is
    // known before the first note.
    TBytes Events = {0x00, 0xC0, 5, 0x00, 0xB0, 7, 100};
    // Each note-on at velocity 90 is followed 48 ticks later by its note-off, and the next note
    // starts at once. The 240 notes span 11,520 ticks, and the keys run from 48 to 71 ten times
    // over.
    for (int Note = 0; Note < 240; ++Note) {
        const auto Key = static_cast<uint8_t>(48 + Note % 24);
        Events.insert(Events.end(), {0x00, 0x90, Key, 90, 48, 0x80, Key, 0});
    }
    Events.insert(Events.end(), {0x00, 0xFF, 0x2F, 0x00});
    TBytes File = Header(0, 1, 96);
    const TBytes Chunk = Track(Events);
    File.insert(File.end(), Chunk.begin(), Chunk.end());
    QFile Song(Path);
    // A failed QVERIFY returns from this helper and fails the running test, but the caller goes
    // on.
    QVERIFY(Song.open(QIODevice::WriteOnly));
    Song.write(reinterpret_cast<const char*>(File.data()), static_cast<qint64>(File.size()));
}

// Message has arrived at Peer since the first Skip messages.
bool ReceivedAfter(TJackPeer& Peer, size_t Skip, const std::vector<uint8_t>& Message)
{
    // Skip counts messages from the first one heard; the size check keeps begin plus Skip inside
    // the list.
    const auto Received = Peer.Messages();
    return Received.size() > Skip && std::find(Received.begin() + static_cast<std::ptrdiff_t>(Skip), Received.end(), Message) != Received.end();
}

bool NoteOnAfter(TJackPeer& Peer, size_t Skip)
{
    const auto Received = Peer.Messages();
    // Skip is clamped to the size, so a count taken earlier never points past the end. Only
    // channel-1 note-ons with nonzero velocity count, since velocity 0 ends a note.
    return std::any_of(Received.begin() + static_cast<std::ptrdiff_t>(std::min(Skip, Received.size())), Received.end(),
        [](const std::vector<uint8_t>& Message) { return Message.size() == 3 && Message[0] == 0x90 && Message[2] != 0; });
}

} // namespace

// Qt Test calls init before each private slot and cleanup after it, so every test gets fresh
// peers, an empty settings file, a new engine and a new window.
class JackSettingsWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TJackWatcher> Watcher;
    std::unique_ptr<TJackPeer> SynthA, SynthB, Keyboard;
    std::unique_ptr<TEngine> Engine; // made before the window, gone after it
    std::unique_ptr<TfrmMain> Window;
    // Set in init from the window, and used only while the window exists.
    TfrmSetup* Setup = nullptr;
    TPortsPage* PortsPage() const { return Setup->PortsPage(); }

    void WhileOpen(const std::function<void()>& Inside) { WhileSettingsOpen(*Window, Inside); }

    // Keyboard ticked, Port A on SynthA and Port B on SynthB, with OK.
    void ChooseDevices()
    {
        // The entries are found by text, so the three peers must already be running when the
        // settings open.
        WhileOpen([this] {
            PortsPage()->lbInputs->item(Row(PortsPage()->lbInputs, "keyboard:out"))->setCheckState(Qt::Checked);
            CheckPortEntry(PortsPage()->lbOutputsA, Row(PortsPage()->lbOutputsA, "synth-a:in"));
            CheckPortEntry(PortsPage()->lbOutputsB, Row(PortsPage()->lbOutputsB, "synth-b:in"));
            PortsPage()->btnTab0OK->click();
        });
    }

    void StartClients()
    {
        // The watcher comes first, so it is in place before the peers and the program make any
        // ports.
        Watcher = std::make_unique<TJackWatcher>();
        SynthA = std::make_unique<TJackPeer>("synth-a");
        SynthB = std::make_unique<TJackPeer>("synth-b");
        Keyboard = std::make_unique<TJackPeer>("keyboard");
    }

    void CloseClients()
    {
        // Closed in the reverse order of StartClients.
        Keyboard.reset();
        SynthB.reset();
        SynthA.reset();
        Watcher.reset();
    }

private slots:
    void init()
    {
        // The peers exist before the engine and the window, so the lists built with the window
        // already hold them.
        StartClients();
        // Removing the settings file means no saved choice from an earlier test reopens devices.
        QFile::remove(SettingsFileName());
        Engine = std::make_unique<TEngine>();
        Window = std::make_unique<TfrmMain>(*Engine);
        Setup = Window->frmSetup();
        Window->show();
    }

    void cleanup()
    {
        // The window goes before the engine it refers to, and the test's clients close last.
        Window.reset();
        Engine.reset();
        CloseClients();
    }

    void portsAreNamedByRoleAndStayConnectedAcrossOksThatChangeNothing()
    {
        ChooseDevices();
        const QStringList Own = {"Bivoxa:MIDI In", "Bivoxa:Port A", "Bivoxa:Port B"};
        // Ports appear through JACK's notifications, so their number is awaited before the names
        // are compared.
        QVERIFY(Eventually([&] { return Watcher->Ports("^Bivoxa").size() == 3; }));
        QCOMPARE(Watcher->Ports("^Bivoxa"), Own);
        QCOMPARE(Watcher->Connections("Bivoxa:MIDI In"), QStringList{"keyboard:out"});
        QCOMPARE(Watcher->Connections("Bivoxa:Port A"), QStringList{"synth-a:in"});
        QCOMPARE(Watcher->Connections("Bivoxa:Port B"), QStringList{"synth-b:in"});

        QTest::qWait(200); // the notifications of the opening above have all come
        const int Before = Watcher->Changes();
        // Two OK presses with nothing changed must neither register a port nor touch a connection,
        // so the change count stays at its earlier value.
        for (int Press = 0; Press < 2; ++Press)
            WhileOpen([this] { PortsPage()->btnTab0OK->click(); });
        QTest::qWait(200);
        QCOMPARE(Watcher->Changes(), Before);
        QCOMPARE(Watcher->Ports("^Bivoxa"), Own);
    }

    void bothPortsOnOneDeviceShareAPortThatKeepsItsRoleWhenTheyPart()
    {
        // With both outputs on synth-a, only one port named Port A is expected.
        WhileOpen([this] {
            CheckPortEntry(PortsPage()->lbOutputsA, Row(PortsPage()->lbOutputsA, "synth-a:in"));
            CheckPortEntry(PortsPage()->lbOutputsB, Row(PortsPage()->lbOutputsB, "synth-a:in"));
            PortsPage()->btnTab0OK->click();
        });
        // After Port A moves to synth-b, Port B reappears on synth-a, so each port follows its
        // role rather than its device.
        QVERIFY(Eventually([&] { return Watcher->Ports("^Bivoxa") == QStringList{"Bivoxa:Port A"}; }));
        WhileOpen([this] {
            CheckPortEntry(PortsPage()->lbOutputsA, Row(PortsPage()->lbOutputsA, "synth-b:in"));
            PortsPage()->btnTab0OK->click();
        });
        QVERIFY(Eventually([&] { return Watcher->Ports("^Bivoxa").size() == 2; }));
        QCOMPARE(Watcher->Connections("Bivoxa:Port A"), QStringList{"synth-b:in"});
        QCOMPARE(Watcher->Connections("Bivoxa:Port B"), QStringList{"synth-a:in"});
    }

    void theListsNeverShowTheProgramsOwnPorts()
    {
        ChooseDevices();
        WhileOpen([this] {
            // The filter uses the same prefix as the watcher's pattern, and the joined list is
            // printed when the check fails.
            for (const QListWidget* List : {PortsPage()->lbInputs, PortsPage()->lbOutputsA, PortsPage()->lbOutputsB}) {
                const QStringList Shown = Texts(List);
                QVERIFY2(Shown.filter(QRegularExpression("^Bivoxa")).isEmpty(), qPrintable(Shown.join(", ")));
            }
            QVERIFY(Texts(PortsPage()->lbInputs).contains("keyboard:out"));
            QVERIFY(Texts(PortsPage()->lbOutputsA).contains("synth-a:in"));
        });
    }

    void aDeviceStartedAfterTheWindowWasBuiltIsListedAtTheNextOpening()
    {
        // The window was built before the peer named late existed, so the peer is absent here and
        // listed only after the settings are reopened.
        QVERIFY(!Texts(PortsPage()->lbOutputsA).contains("late:in"));
        TJackPeer Late("late");
        WhileOpen([this] {
            QVERIFY(Texts(PortsPage()->lbOutputsA).contains("late:in"));
            QVERIFY(Texts(PortsPage()->lbOutputsB).contains("late:in"));
            QVERIFY(Texts(PortsPage()->lbInputs).contains("late:out"));
        });
    }

    void aChosenDeviceThatHasGoneIsMarkedAndConnectedAgainWhenBack()
    {
        ChooseDevices();
        // Closing these peers removes their ports, and the program's ports on them with the ports.
        SynthA.reset();
        Keyboard.reset();
        WhileOpen([this] {
            QCOMPARE(CheckedRow(PortsPage()->lbOutputsA), Row(PortsPage()->lbOutputsA, "synth-a:in (niedostępne)"));
            QCOMPARE(CheckedRow(PortsPage()->lbInputs), Row(PortsPage()->lbInputs, "keyboard:out (niedostępne)"));
            // This keeps the two comparisons above from passing with every value at -1.
            QVERIFY(CheckedRow(PortsPage()->lbInputs) >= 0);
        });
        // Only Port B, whose device stayed, is left among the program's ports.
        QVERIFY(Eventually([&] { return Watcher->Ports("^Bivoxa") == QStringList{"Bivoxa:Port B"}; }));

        SynthA = std::make_unique<TJackPeer>("synth-a");
        Keyboard = std::make_unique<TJackPeer>("keyboard");
        WhileOpen([this] {
            QCOMPARE(CheckedRow(PortsPage()->lbOutputsA), Row(PortsPage()->lbOutputsA, "synth-a:in"));
            QCOMPARE(CheckedRow(PortsPage()->lbInputs), Row(PortsPage()->lbInputs, "keyboard:out"));
        });
        QVERIFY(Eventually([&] { return Watcher->Connections("Bivoxa:Port A") == QStringList{"synth-a:in"}; }));
        QCOMPARE(Watcher->Connections("Bivoxa:MIDI In"), QStringList{"keyboard:out"});
        Engine->PortA().SendEvent(MakeShortEvent(0x90, 60, 100)); // and it plays
        QCOMPARE(SynthA->WaitForEvents(1), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}}));
    }

    // The server killed during a song and started again, with the synthesizers and the
    // keyboard: the program's client comes back by itself with its ports, their
    // connections and the state its devices were left in, the port status tells of the
    // wait meanwhile, the settings work on, and the program ends cleanly.
    void theServerKilledAndStartedAgainDuringASongBringsThePortsBack()
    {
        ChooseDevices();
        QTemporaryDir Songs;
        WriteLongSong(Songs.filePath("long.mid"));
        QVERIFY(Window->Player()->Open(Songs.filePath("long.mid")));
        QVERIFY(!Window->Player()->Play());
        // The song is sounding on synth-a before the server is killed.
        QVERIFY(Eventually([this] { return NoteOnAfter(*SynthA, 0); }));

        CloseClients(); // before the kill: see KillJackServer
        QVERIFY(KillJackServer());
        const auto* Status = Window->findChild<TPortStatus*>();
        QVERIFY(Eventually([Status] { return Status->Text() == "Serwer JACK zatrzymany — porty A i B czekają na jego powrót"; }));
        QVERIFY(!Status->isHidden());
        QTest::qWait(1500); // the program looks for the server meanwhile
        QVERIFY(StartJackServer());
        // The peers come back under their old names, which the program's saved connections refer
        // to.
        StartClients();

        QVERIFY(Eventually([this] { return Watcher->Connections("Bivoxa:Port A") == QStringList{"synth-a:in"}; }));
        QCOMPARE(Watcher->Ports("^Bivoxa"), (QStringList{"Bivoxa:MIDI In", "Bivoxa:Port A", "Bivoxa:Port B"}));
        QVERIFY(Eventually([this] { return Watcher->Connections("Bivoxa:Port B") == QStringList{"synth-b:in"}; }));
        QVERIFY(Eventually([this] { return Watcher->Connections("Bivoxa:MIDI In") == QStringList{"keyboard:out"}; }));
        QVERIFY(Eventually([Status] { return Status->isHidden(); }));
        // The program change and the volume reach synth-a again after the restart, so the
        // synthesizer gets back the state the song had set.
        QVERIFY(Eventually([this] { return ReceivedAfter(*SynthA, 0, {0xC0, 5}) && ReceivedAfter(*SynthA, 0, {0xB0, 7, 100}); }));
        // A note-on after this count shows that the song itself goes on playing, not only the
        // state sent again.
        const size_t StateSent = SynthA->Messages().size();
        QVERIFY(Eventually([&] { return NoteOnAfter(*SynthA, StateSent); }));
        // The keyboard's channel-2 note must reach synth-a through MIDI In, so the live route is
        // back as well.
        Keyboard->Send({0x91, 30, 64});
        QVERIFY(Eventually([this] { return ReceivedAfter(*SynthA, 0, {0x91, 30, 64}); }));

        WhileOpen([this] {
            QCOMPARE(CheckedRow(PortsPage()->lbOutputsA), Row(PortsPage()->lbOutputsA, "synth-a:in"));
            QCOMPARE(CheckedRow(PortsPage()->lbInputs), Row(PortsPage()->lbInputs, "keyboard:out"));
            // Choosing "(Brak)" takes Port B off its device, so the program's Port B unregisters
            // while synth-b stays listed.
            CheckPortEntry(PortsPage()->lbOutputsB, Row(PortsPage()->lbOutputsB, "(Brak)"));
            PortsPage()->btnTab0OK->click();
        });
        QVERIFY(Eventually([this] { return Watcher->Ports("^Bivoxa") == QStringList({"Bivoxa:MIDI In", "Bivoxa:Port A"}); }));
        WhileOpen([this] { QVERIFY(Texts(PortsPage()->lbOutputsB).contains("synth-b:in")); });

        // The window and the engine are gone before the device layer shuts down; cleanup resets
        // them again, which does nothing on empty pointers.
        Window.reset();
        Engine.reset();
        ShutdownMidiDevices(); // closes the program's client, as the program's end does
    }
};

int main(int argc, char** argv)
{
    // A temporary home for the configuration, so the tests never read or write a real user's
    // settings; without one the run ends with 2.
    QTemporaryDir Home;
    if (!Home.isValid())
        return 2;
    ::setenv("BIVOXA_MIDI_API", "jack", 1);
    ::setenv("JACK_DEFAULT_SERVER", BIVOXA_JACK_SERVER, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", Home.filePath("config").toUtf8().constData(), 1);
    // Everything above runs before QApplication exists and before any device opens: the JACK MIDI
    // API, the tests' server, offscreen drawing and the temporary configuration folder.
    Q_INIT_RESOURCE(resources);
    QApplication Application(argc, argv);
    InitSettingsFileName();
    // Message boxes are logged as warnings and answered with 1 without being shown, so no test
    // waits on a dialog.
    SetMsgBoxPresenter([](const QString& Text, const QString&, int) {
        qWarning("message box: %s", qPrintable(Text));
        return 1;
    });
    JackSettingsWindowTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "JackSettingsWindowTest.moc"
