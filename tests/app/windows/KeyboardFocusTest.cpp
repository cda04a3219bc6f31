// The program from the keyboard alone: Tab goes through every control of each
// window in a sensible order and comes back where it started, nowhere caught.
#include "AppTest.h"

#include "windows/uAbout.h"
#include "windows/uChannels.h"
#include "windows/uMain.h"
#include "windows/uNameInput.h"
#include "windows/uSetup.h"
#include "windows/uSongInfo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

// The controls Tab should reach: shown, enabled, taking the keyboard by Tab.
QList<QWidget*> TabStops(QWidget& Window)
{
    QList<QWidget*> Stops;
    for (QWidget* Widget : Window.findChildren<QWidget*>())
        if (Widget->window() == &Window && Widget->isVisible() && Widget->isEnabled()
            && (Widget->focusPolicy() & Qt::TabFocus) && !Widget->focusProxy())
            Stops << Widget;
    return Stops;
}

QString Named(const QWidget* Widget)
{
    if (!Widget)
        return "(none)";
    return Widget->objectName().isEmpty() ? QString(Widget->metaObject()->className()) : Widget->objectName();
}

// The widgets Tab visits from the one with the keyboard until it is back there,
// or every one it met when it does not come back within Limit presses.
QList<QWidget*> TabCycle(QWidget& Window, int Limit)
{
    QList<QWidget*> Visited{QApplication::focusWidget()};
    for (int Press = 0; Press < Limit; ++Press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* Now = QApplication::focusWidget();
        if (Now == Visited.front())
            return Visited;
        Visited << Now;
        if (!Now || Now->window() != &Window)
            break;
    }
    Visited << nullptr; // no way back
    return Visited;
}

QStringList Names(const QList<QWidget*>& Widgets)
{
    QStringList Result;
    for (const QWidget* Widget : Widgets)
        Result << Named(Widget);
    return Result;
}

// Tab from Start (by default the window's first control) comes back to it having
// reached every control of Window.
void VerifyTabCycle(QWidget& Window, QWidget* Start = nullptr)
{
    Window.show();
    Window.activateWindow();
    const QList<QWidget*> Stops = TabStops(Window);
    QVERIFY2(!Stops.isEmpty(), "the window has no control to reach");
    QWidget* First = Start ? Start : Stops.front();
    First->setFocus(Qt::OtherFocusReason);
    QVERIFY(WaitFor([First] { return First->hasFocus(); }, 1000));
    const QList<QWidget*> Cycle = TabCycle(Window, 4 * static_cast<int>(Stops.size()) + 4);
    QVERIFY2(!Cycle.contains(nullptr), qPrintable("Tab does not come back: " + Names(Cycle).join(", ")));
    QStringList Missed;
    for (QWidget* Stop : Stops)
        if (!Cycle.contains(Stop))
            Missed << Named(Stop);
    QVERIFY2(Missed.isEmpty(), qPrintable("Tab never reaches: " + Missed.join(", ") + "; it goes " + Names(Cycle).join(", ")));
}

} // namespace

class KeyboardFocusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;

private slots:
    void init()
    {
        Window = NewMainWindow();
        Window->AddFiles({WriteScratchFile("piosenka.mid", SongBytes(8)), WriteScratchFile("druga.mid", SongBytes(8))}, false);
        Window->show();
    }
    void cleanup() { Window.reset(); }

    // Down the window: the playlist's name, its buttons and list and options, the
    // song's adjustments, then the transport from left to right.
    void tabGoesDownTheMainWindowAndRoundAgain()
    {
        VerifyTabCycle(*Window, Window->lbFiles);
        const QStringList All = {"lbFiles", "chkAuto", "chkRandom", "chkLyrics", "chkRepeat", "chkRepeatSong", "chkLoop",
            "edTempo", "edTranspose", "chkLock", "btnChannels", "btnPanic", "sldVolume", "btnSetup", "btnStop", "btnFirst", "btnPlay", "btnNext",
            "btnAbout", "pnlPlayListCaption", "btnOpenPlayList", "btnsave", "btnAddFile", "btnRemoveFile"};
        const QStringList Stops = Names(TabStops(*Window)); // the buttons of what cannot be done now are not
        QStringList Expected, Order;
        for (const QString& Name : All)
            if (Stops.contains(Name))
                Expected << Name;
        for (QWidget* Widget : TabCycle(*Window, 64))
            Order << Named(Widget);
        QVERIFY2(Order == Expected, qPrintable("Tab goes " + Order.join(", ")));
    }

    void tabGoesRoundEveryWindow()
    {
        VerifyTabCycle(*Window->frmSetup());
        VerifyTabCycle(*Window->frmSongInfo());
        VerifyTabCycle(*Window->frmChannels());
        TfrmNameInput Name(Window.get());
        VerifyTabCycle(Name, Name.edName);
        TfrmAbout About(Window.get());
        VerifyTabCycle(About);
    }

    // About's links are keys too: Tab reaches "Zamknij", and Enter or Space closes the window.
    void aboutClosesFromTheKeyboard()
    {
        for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Space}) {
            TfrmAbout About(Window.get());
            About.show();
            About.activateWindow();
            About.lblClose->setFocus(Qt::TabFocusReason);
            QVERIFY(WaitFor([&About] { return About.lblClose->hasFocus(); }, 1000));
            QTest::keyClick(About.lblClose, Key);
            QVERIFY(!About.isVisible());
        }
    }
};

BIVOXA_APP_TEST(KeyboardFocusTest)
#include "KeyboardFocusTest.moc"
