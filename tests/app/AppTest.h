// Shared set-up of the desktop tests: offscreen windows, loopback devices,
// a settings folder of their own, and message boxes recorded instead of shown.
#pragma once

#include "platform/MidiDevicesLoopback.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TfrmMain;
class TPlayListModel;

using TMessages = std::vector<std::vector<uint8_t>>;

constexpr int SynthA = 0, SynthB = 1, Keys = 0;

struct TShownBox {
    QString Text, Caption;
    int Flags;
};

// Boxes shown since the last call.
std::vector<TShownBox> TakeBoxes();
// The button the next boxes answer with (1: OK, the default).
void AnswerBoxesWith(int Button);
// Runs Action while the next box shows, as something that happens before it is answered.
void WhenABoxShows(std::function<void()> Action);

TLoopbackMidiDevices& Loopback();
TMessages Sent(int Device);

// A folder for the test's files, removed afterwards.
QTemporaryDir& Scratch();
// Writes bytes to a file in the scratch folder and returns its path.
QString WriteScratchFile(const QString& Name, const QByteArray& Bytes);
QString WriteScratchFile(const QString& Name, const std::vector<uint8_t>& Bytes);
// As WriteScratchFile, under a name of raw bytes (which need not be UTF-8); empty when it cannot be written.
QString WriteRawNamedFile(const QByteArray& Name, const QByteArray& Bytes);
// Writes a .dpp playlist named ListName listing Songs and returns its path.
QString PlayListFile(const QString& Name, const QString& ListName, const QStringList& Songs);
// A playable song: NoteQuarters quarter notes of notes on Channels channels at 96 ppqn, 500 ms a quarter.
QByteArray SongBytes(int NoteQuarters, int Channels = 1);
// As SongBytes on one channel, at Ppqn ticks and MicrosecondsPerQuarter a quarter.
QByteArray SongBytesAt(int NoteQuarters, uint16_t Ppqn, uint32_t MicrosecondsPerQuarter);

// The main window over an engine of its own, as the program makes them: the
// engine is made before the window and goes after it.
std::unique_ptr<TfrmMain> NewMainWindow();

// Chooses Port A and Port B in the settings window (entries: 0 "(Brak)", 1 Synth A, 2 Synth B) and applies them,
// waiting for the built-in synthesizer's sound font when it loads.
void ChoosePorts(TfrmMain& Window, int EntryA, int EntryB);
// Runs the event loop until the built-in synthesizer's sound font has loaded (or the window has
// closed), and the window has shown what the synthesizer's open then failed on.
void WaitForSoundFont(TfrmMain& Window);

// The playlist's files, row by row.
QStringList FileNames(const TPlayListModel& PlayList);

// The main window's playlist view. SelectRow makes Row the current row, selected
// alone, as a click on it does (-1: none); CurrentRow is the view's current row or -1;
// RowRect is a row's rectangle in the view's viewport.
void SelectRow(TfrmMain& Window, int Row);
int CurrentRow(const TfrmMain& Window);
QRect RowRect(const TfrmMain& Window, int Row);

// Runs the event loop until Done() or the timeout.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 5000);

// Every test class registers itself, so one program runs them by name.
using TTestFactory = std::function<std::unique_ptr<QObject>()>;
void RegisterTest(const char* Name, TTestFactory Factory);

template <class TTest>
struct TRegisterTest {
    explicit TRegisterTest(const char* Name)
    {
        RegisterTest(Name, [] { return std::make_unique<TTest>(); });
    }
};

#define BIVOXA_APP_TEST(Class) static const TRegisterTest<Class> Register##Class(#Class);
