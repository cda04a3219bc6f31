/*
 * Implements the helpers AppTest.h declares and runs the desktop test program. Several pieces of
 * state live in function-local statics: the recorded boxes, the registered tests, the next answer,
 * the pending box action and the scratch folder. main sets the environment first: loopback MIDI,
 * the offscreen platform, and XDG folders inside the scratch folder. It then builds the
 * QApplication and loopback devices and installs a box presenter that records each box instead of
 * showing it. Finally it runs one registered test class, or all of them, through QTest::qExec.
 */
#include "AppTest.h"

#include "SmfBytes.h"
#include "platform/MidiDevices.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"
#include "widgets/AccessibleWidgets.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<TShownBox>& Boxes()
{
    static std::vector<TShownBox> List;
    return List;
}

// A function-local static, because BIVOXA_APP_TEST registers from static initializers in other
// files that run before main in no fixed order.
std::map<std::string, TTestFactory>& Tests()
{
    static std::map<std::string, TTestFactory> Registered;
    return Registered;
}

// Holds the engine as a member so that it can be a base listed ahead of TfrmMain. A member of the
// derived class would only be built after every base.
struct TOwnEngine {
    TEngine Engine;
};

// The engine is a base made before the window, so that it is destroyed after it.
class TMainWindowOverOwnEngine : private TOwnEngine, public TfrmMain {
public:
    TMainWindowOverOwnEngine() : TfrmMain(TOwnEngine::Engine) {}
};

// Builds a format-1 file with a tempo-only conductor track and one track per channel. Each track
// holds NoteQuarters notes of one quarter each. Keys cycle through 60..71, so quarter 13 plays 61.
// For example, SongBytes(3) gives notes at ticks 0, 96 and 192 with tempo bytes 07 A1 20, which is
// 1.5 s of music.
QByteArray SongOf(int NoteQuarters, int Channels, uint16_t Ppqn, uint32_t MicrosecondsPerQuarter)
{
    TBytes File = Header(1, static_cast<uint16_t>(Channels + 1), Ppqn);
    const TBytes Conductor = Track({0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(MicrosecondsPerQuarter >> 16),
        static_cast<uint8_t>(MicrosecondsPerQuarter >> 8), static_cast<uint8_t>(MicrosecondsPerQuarter)});
    File.insert(File.end(), Conductor.begin(), Conductor.end());
    for (int Channel = 0; Channel < Channels; ++Channel) {
        TBytes Events;
        for (int Quarter = 0; Quarter < NoteQuarters; ++Quarter) {
            // The delta of 0 starts each Note On right at the previous Note Off, so the notes
            // follow without gaps.
            Events.insert(Events.end(), {0x00, static_cast<uint8_t>(0x90 | Channel), static_cast<uint8_t>(60 + Quarter % 12), 100});
            AppendVarLen(Events, Ppqn);
            Events.insert(Events.end(), {static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(60 + Quarter % 12), 0});
        }
        const TBytes Chunk = Track(Events);
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    return QByteArray(reinterpret_cast<const char*>(File.data()), static_cast<qsizetype>(File.size()));
}

} // namespace

std::unique_ptr<TfrmMain> NewMainWindow() { return std::make_unique<TMainWindowOverOwnEngine>(); }

// Leaves the list empty, so each call sees only the boxes shown since the previous one.
std::vector<TShownBox> TakeBoxes() { return std::exchange(Boxes(), {}); }

int& BoxAnswer()
{
    static int Button = 1;
    return Button;
}

void AnswerBoxesWith(int Button) { BoxAnswer() = Button; }

std::function<void()>& BoxAction()
{
    static std::function<void()> Action;
    return Action;
}

void WhenABoxShows(std::function<void()> Action) { BoxAction() = std::move(Action); }

TLoopbackMidiDevices& Loopback() { return *LoopbackMidiDevices(); }

TMessages Sent(int Device) { return Loopback().RecordedBytes(Device); }

QTemporaryDir& Scratch()
{
    static QTemporaryDir Dir;
    return Dir;
}

QString WriteScratchFile(const QString& Name, const QByteArray& Bytes)
{
    const QString Path = Scratch().filePath(Name);
    // Creates any subfolders in Name, such as "songs/a.mid", before the file is opened.
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    File.open(QIODevice::WriteOnly | QIODevice::Truncate);
    File.write(Bytes);
    return Path;
}

QString WriteScratchFile(const QString& Name, const std::vector<uint8_t>& Bytes)
{
    return WriteScratchFile(Name, QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
}

QString WriteRawNamedFile(const QByteArray& Name, const QByteArray& Bytes)
{
    // The path stays as raw bytes and is opened with POSIX calls, so the name is never re-encoded
    // through QString.
    const QByteArray Path = SystemPath(Scratch().path()) + "/" + Name;
    const int File = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (File < 0)
        return {};
    // A write that reports fewer bytes than given counts as a failure, just as a failed open does.
    const bool Written = ::write(File, Bytes.constData(), static_cast<size_t>(Bytes.size())) == Bytes.size();
    ::close(File);
    return Written ? PathFromSystem(Path) : QString();
}

QString PlayListFile(const QString& Name, const QString& ListName, const QStringList& Songs)
{
    // The playlist text uses CRLF line endings and numbers items from 0. Two songs give Item0= and
    // Item1=.
    QString Text = "[PlayList]\r\nName=" + ListName + "\r\n[Files]\r\n";
    for (int I = 0; I < Songs.size(); ++I)
        Text += QString("Item%1=%2\r\n").arg(I).arg(Songs[I]);
    return WriteScratchFile(Name, Text.toUtf8());
}

QByteArray SongBytes(int NoteQuarters, int Channels) { return SongOf(NoteQuarters, Channels, 96, 500000); }

QByteArray SongBytesAt(int NoteQuarters, uint16_t Ppqn, uint32_t MicrosecondsPerQuarter)
{
    return SongOf(NoteQuarters, 1, Ppqn, MicrosecondsPerQuarter);
}

void ChoosePorts(TfrmMain& Window, int EntryA, int EntryB)
{
    CheckPortEntry(Window.frmSetup()->PortsPage()->lbOutputsA, EntryA);
    CheckPortEntry(Window.frmSetup()->PortsPage()->lbOutputsB, EntryB);
    Window.ApplySettings();
    WaitForSoundFont(Window);
}

void WaitForSoundFont(TfrmMain& Window)
{
    // A missing player also ends the wait, as happens when no port uses the built-in synthesizer.
    QVERIFY(WaitFor([&Window] { return Window.Player() == nullptr || !Window.Player()->LoadingSoundFont(); }));
    QCoreApplication::sendPostedEvents(); // the window shows the failures from a posted event
}

QStringList FileNames(const TPlayListModel& PlayList)
{
    QStringList Names;
    for (int Row = 0; Row < PlayList.Count(); ++Row)
        Names << PlayList.Items(Row)->FileName;
    return Names;
}

void SelectRow(TfrmMain& Window, int Row)
{
    Window.lbFiles->selectionModel()->setCurrentIndex(Window.PlayList().index(Row), QItemSelectionModel::ClearAndSelect);
}

int CurrentRow(const TfrmMain& Window) { return Window.lbFiles->currentIndex().row(); }

QRect RowRect(const TfrmMain& Window, int Row) { return Window.lbFiles->visualRect(Window.lbFiles->model()->index(Row, 0)); }

// Done is checked before any events run, so a condition that already holds returns at once. The
// limit is only checked between rounds, so the wait can overrun it by one round.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Done()) {
        if (Timer.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

void RegisterTest(const char* Name, TTestFactory Factory) { Tests()[Name] = std::move(Factory); }

// Usage: app_tests [TestClass [QtTest arguments...]]; without a class, all run.
int main(int argc, char** argv)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Exits with 2, kept apart from the 1 that failing tests give, when the scratch folder cannot
    // be made.
    if (!Scratch().isValid())
        return 2;
    ::setenv("XDG_CONFIG_HOME", Scratch().filePath("config").toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", Scratch().filePath("data").toUtf8().constData(), 1); // the kept playlist
    ::setenv("XDG_STATE_HOME", Scratch().filePath("state").toUtf8().constData(), 1);
    Q_INIT_RESOURCE(resources);
    QApplication Application(argc, argv);
    InstallAccessibleWidgets();
    // Two outputs and one input, matching the SynthA, SynthB and Keys indices in AppTest.h.
    LoopbackMidiDevices()->SetDevices({"Synth A", "Synth B"}, {"Keys"});
    InitSettingsFileName();
    SetMsgBoxPresenter([](const QString& Text, const QString& Caption, int Flags) {
        Boxes().push_back({Text, Caption, Flags});
        // The action is taken out before it runs, so it fires for the next box only. It runs
        // before the answer is returned, so it happens while the box is still open.
        if (const std::function<void()> Action = std::exchange(BoxAction(), {}))
            Action();
        return BoxAnswer();
    });
    QStringList Arguments = Application.arguments();
    std::vector<std::string> Chosen;
    // The first argument picks a class only when it names a registered one. It is then removed, so
    // "app_tests MainTest -v2" passes just -v2 on to QtTest.
    if (Arguments.size() > 1 && Tests().count(Arguments[1].toStdString())) {
        Chosen.push_back(Arguments[1].toStdString());
        Arguments.removeAt(1);
    } else {
        for (const auto& Entry : Tests())
            Chosen.push_back(Entry.first);
    }
    int Failures = 0;
    for (const std::string& Name : Chosen) {
        // Each class gets a fresh object, destroyed after its run.
        auto Test = Tests()[Name]();
        Failures += QTest::qExec(Test.get(), Arguments);
    }
    // qExec returns the count of failed test functions, and the program folds any nonzero total
    // into 1.
    return Failures == 0 ? 0 : 1;
}
