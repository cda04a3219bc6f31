// The channels window of the real main window, over a song played on the
// loopback synths by hand-driven steps: what it shows of each channel, what its
// controls send, its timer only while visible, and a name for every control.
#include "AppTest.h"

#include "SmfBytes.h"
#include "SoundingNotes.h"
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/ChannelLights.h"
#include "widgets/KeyboardView.h"
#include "widgets/PlayControls.h"
#include "windows/uChannels.h"
#include "windows/uMain.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

#include <atomic>
#include <map>

namespace {

constexpr int64_t NsPerMs = 1000000;

// Violin (in a GS variation bank) on channel 1 holding C4 and E4, the TR-808 kit on
// channel 10 with a bass drum, for a whole note at 96 ticks a quarter, 500 ms a quarter.
QByteArray BandSong()
{
    const TBytes Events = {0x00, 0xB0, 0, 8, 0x00, 0xC0, 40, 0x00, 0xB0, 7, 100, 0x00, 0xC9, 25,
        0x00, 0x90, 60, 90, 0x00, 0x90, 64, 110, 0x00, 0x99, 36, 127,
        0x83, 0x00, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    const TBytes Song = Concat({Header(0, 1, 96), Track(Events)});
    // Copies the assembled file bytes into a QByteArray, the form WriteScratchFile takes in
    // PlayBandSong.
    return QByteArray(reinterpret_cast<const char*>(Song.data()), static_cast<qsizetype>(Song.size()));
}

// Builds a key set with one bit set per listed key number, for comparing against a keyboard view's
// Keys().
TKeySet KeysOf(std::initializer_list<int> Keys)
{
    TKeySet Set;
    for (const int Key : Keys)
        Set.set(static_cast<size_t>(Key));
    return Set;
}

// Serves as the reference for the keyboard view: the keys that, by the messages recorded for
// Device, are still sounding on Channel. Sounding keys its result by a (channel, key) pair, so
// Note.first is the channel and Note.second the key.
TKeySet SoundingKeys(int Device, int Channel)
{
    TKeySet Keys;
    for (const auto& [Note, Count] : Sounding(Sent(Device)))
        if (Note.first == Channel)
            Keys.set(static_cast<size_t>(Note.second));
    return Keys;
}

// Returns the value of the last control change 7 recorded for Channel on Device, or -1 when none
// was sent. Later messages overwrite earlier ones, so only the final setting counts.
int LastVolume(int Device, int Channel)
{
    int Volume = -1;
    for (const auto& Message : Sent(Device))
        if (Message[0] == (0xB0 | Channel) && Message[1] == 7)
            Volume = Message[2];
    return Volume;
}

} // namespace

class ChannelsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> Window;
    // Fake clock in nanoseconds. It starts one millisecond in, is read only through the
    // sequencer's Clock lambda and is advanced only by Step.
    std::atomic<int64_t> Now{NsPerMs};

    TPlayer& Player() { return *Window->Player(); }
    TfrmChannels& Channels() { return *Window->frmChannels(); }
    // Channel is a zero-based index, so channel 10 is Row(9).
    const TfrmChannels::TRow& Row(int Channel) { return Channels().Row(Channel); }

    // Moves the clock first and then runs a single timer pass by hand, so that pass sees the new
    // time and sends every event due by it. Nothing plays between calls.
    void Step(int64_t Milliseconds)
    {
        Now += Milliseconds * NsPerMs;
        Player().Engine().Sequencer().TimerProc();
    }
    // The song open (transposed by Semitones) and a step into its first beat.
    void PlayBandSong(int Semitones = 0)
    {
        // Manual steps and the Clock must be in place before Open and Play, so no real timer
        // drives the song and every time comes from Now.
        Player().Engine().Sequencer().SetManualSteps(true);
        Player().Engine().Sequencer().Clock = [this] { return Now.load(); };
        QVERIFY(Player().Open(WriteScratchFile("band.mid", BandSong())));
        Player().SetTranspose(Semitones);
        // The test expects Play to return a false value when it starts.
        QVERIFY(!Player().Play());
        // This first pass sends the events at tick 0, so the notes are sounding when the test
        // polls.
        Step(1);
    }

private slots:
    void init()
    {
        Window = NewMainWindow();
        Window->show();
        // Loopback().ClearRecords() comes after port setup so each test sees only the messages its
        // own steps send.
        ChoosePorts(*Window, 1, 2);
        Loopback().ClearRecords();
    }
    void cleanup() { Window.reset(); }

    void ctrlKAndTheButtonBesideTheLightsOpenIt()
    {
        QVERIFY(!Channels().isVisible());
        Window->activateWindow();
        Window->lbFiles->setFocus();
        // The key click goes to the focused widget of the active window, so the focus has to
        // arrive before Ctrl+K is sent.
        QVERIFY(WaitFor([this] { return Window->lbFiles->hasFocus(); }, 1000));
        QTest::keyClick(Window->lbFiles, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(Channels().isVisible());
        QVERIFY(!Channels().isModal());
        QCOMPARE(Channels().windowTitle(), QString("Kanały"));
        Channels().hide();
        // After hiding, the button in the play controls opens the same window again.
        Window->pnlPlayControls->btnChannels->click();
        QVERIFY(Channels().isVisible());
    }

    void itPollsOnlyWhileVisible()
    {
        // Polling is off until the action shows the window and goes off again when it is hidden.
        QVERIFY(!Channels().Polling());
        Window->acChannels->trigger();
        QVERIFY(Channels().Polling());
        Channels().hide();
        QVERIFY(!Channels().Polling());
    }

    void eachRowShowsItsInstrumentKeysAndActivity()
    {
        Window->acChannels->trigger();
        PlayBandSong();
        // Poll is called by hand instead of waiting for the timer. It copies the player's channel
        // state into the rows.
        Channels().Poll();
        QCOMPARE(Row(0).Instrument->text(), QString("Skrzypce"));
        QCOMPARE(Row(9).Instrument->text(), QString("Perkusja TR-808"));
        // A channel the song never uses shows a dash as its instrument.
        QCOMPARE(Row(1).Instrument->text(), QString("—"));
        QCOMPARE(Row(0).Keys->Keys(), KeysOf({60, 64}));
        QCOMPARE(Row(0).Keys->accessibleDescription(), QString("Brzmią: C4, E4"));
        QCOMPARE(Row(9).Keys->Keys(), KeysOf({36}));
        // The meter shows the strongest velocity of the notes that just started on the channel.
        // Channel 1 started notes at 90 and 110, so it shows 110.
        QCOMPARE(Row(0).Meter->value(), 110);
        QCOMPARE(Row(9).Meter->value(), 127);
        // The second poll sees no new note, so the meter falls by exactly one MeterFallPerPoll.
        Channels().Poll();
        QCOMPARE(Row(0).Meter->value(), 110 - TfrmChannels::MeterFallPerPoll);
        QVERIFY(Row(0).Ports->text().contains("A"));
    }

    // The keyboard shows what the device sounds through a pause, a seek and Stop.
    void transposedKeysShowWhereTheySoundAndStopEndsThem()
    {
        Window->acChannels->trigger();
        PlayBandSong(2);
        Channels().Poll();
        // With a transpose of 2 semitones, C4 and E4 (60, 64) show as 62 and 66, which is what the
        // device was sent.
        QCOMPARE(Row(0).Keys->Keys(), KeysOf({62, 66}));
        QCOMPARE(Row(0).Keys->Keys(), SoundingKeys(SynthA, 0));
        // Pause silences the device, and the keyboard follows it to empty.
        Player().Pause();
        Channels().Poll();
        QCOMPARE(Row(0).Keys->Keys(), TKeySet{});
        QCOMPARE(Row(0).Keys->Keys(), SoundingKeys(SynthA, 0));
        QVERIFY(!Player().Play());
        // Playing on and then seeking to 0 takes two passes (1 ms, then 100 ms) before the
        // keyboard is again compared with what the device sounds on both channels.
        Player().Seek(0);
        Step(1);
        Step(100);
        Channels().Poll();
        QCOMPARE(Row(0).Keys->Keys(), SoundingKeys(SynthA, 0));
        QCOMPARE(Row(9).Keys->Keys(), SoundingKeys(SynthA, 9));
        // Stop leaves both keyboards empty.
        Player().Stop();
        Channels().Poll();
        QCOMPARE(Row(0).Keys->Keys(), TKeySet{});
        QCOMPARE(Row(9).Keys->Keys(), TKeySet{});
    }

    void theSliderScalesTheVolumeAndStopLeavesTheDevicesDefault()
    {
        Window->acChannels->trigger();
        PlayBandSong();
        // The records are cleared after the song starts, so the slider's message is the only one
        // compared.
        Loopback().ClearRecords();
        Row(0).Volume->setValue(50);
        QCOMPARE(Row(0).VolumeText->text(), QString("50 %"));
        QCOMPARE(Player().ChannelVolume(0), 50);
        // Moving the slider sends exactly one control change 7, with value 50, to SynthA.
        QCOMPARE(Sent(SynthA), (TMessages{{0xB0, 7, 50}}));
        Player().Stop();
        // After Stop, the last volume the device received is its default for controller 7, and no
        // note is left sounding.
        QCOMPARE(LastVolume(SynthA, 0), DefaultControllerValues[7]);
        QVERIFY(Sounding(Sent(SynthA)).empty());
    }

    void soloAndMuteActThroughTheController()
    {
        Window->acChannels->trigger();
        PlayBandSong();
        // Soloing channel 10 sets bit 9 of the solo mask (512) and silences channel 1's C4 on the
        // device, while the bass drum keeps sounding.
        Row(9).Solo->click();
        QCOMPARE(Player().SoloedChannels(), uint16_t(1u << 9));
        QVERIFY(!Sounding(Sent(SynthA)).contains({0, 60}));
        QVERIFY(Sounding(Sent(SynthA)).contains({9, 36}));
        Channels().Poll();
        QCOMPARE(Row(0).Keys->Keys(), TKeySet{});
        // Muting the soloed channel as well sets bit 9 of the mute mask, and nothing sounds at
        // all.
        Row(9).Mute->click();
        QCOMPARE(Player().MutedChannels(), uint16_t(1u << 9));
        QVERIFY(Sounding(Sent(SynthA)).empty());
        // A mute by the lights shows on the button.
        Player().SetChannelMuted(3, true);
        // A mute set on the player directly appears on the row's Mute button at the next poll.
        Channels().Poll();
        QVERIFY(Row(3).Mute->isChecked());
        Player().Stop();
        QVERIFY(Sounding(Sent(SynthA)).empty());
    }

    void everyControlHasAPolishName()
    {
        // The play controls' button has the same accessible name as the window's title.
        QCOMPARE(QAccessible::queryAccessibleInterface(Window->pnlPlayControls->btnChannels)->text(QAccessible::Name), QString("Kanały"));
        Window->acChannels->trigger();
        for (int Channel = 0; Channel < 16; ++Channel) {
            const TfrmChannels::TRow& Shown = Row(Channel);
            const QString Number = QString::number(Channel + 1);
            // Names use the 1-based channel number. Every row reads port A and instrument "brak",
            // because no song is played in this test.
            const std::pair<QWidget*, QString> Expected[] = {{Shown.Number, "Kanał " + Number},
                {Shown.Ports, "Port kanału " + Number + ": A"}, {Shown.Instrument, "Instrument kanału " + Number + ": brak"},
                {Shown.Volume, "Głośność kanału " + Number}, {Shown.Solo, "Solo kanału " + Number},
                {Shown.Mute, "Wycisz kanał " + Number}, {Shown.Meter, "Aktywność kanału " + Number},
                {Shown.Keys, "Klawisze kanału " + Number}};
            for (const auto& [Control, Name] : Expected) {
                QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(Control);
                // Each control is first checked to have an accessibility interface, so the Name
                // comparison below it never runs on null.
                QVERIFY(Accessible != nullptr);
                QCOMPARE(Accessible->text(QAccessible::Name), Name);
            }
        }
    }

    void itGoesWithTheControllerWhenTheMainWindowCloses()
    {
        Window->acChannels->trigger();
        // A QPointer becomes null when its object is deleted, so this checks that closing the main
        // window destroys the channels window.
        QPointer<TfrmChannels> Shown = &Channels();
        QVERIFY(Window->close());
        QVERIFY(Shown.isNull());
    }
};

BIVOXA_APP_TEST(ChannelsWindowTest)
#include "ChannelsWindowTest.moc"
