// The placement of a plain window on the offscreen platform: the stored outer
// rectangle comes back with the frame around it, a maximized window keeps its
// normal place, and without a frame the maximized state follows after a moment.
#include "AppTest.h"

#include "windows/WindowPlacer.h"

#include <QWidget>

namespace {

// A window that tells its placer when it moves or resizes, as the main window does.
class TPlacedWindow : public QWidget {
public:
    explicit TPlacedWindow(Qt::WindowFlags Flags = {}) : QWidget(nullptr, Flags), Placer(new TWindowPlacer(*this)) {}

    TWindowPlacer* Placer;

protected:
    void moveEvent(QMoveEvent* Event) override
    {
        QWidget::moveEvent(Event);
        Placer->GeometryChanged();
    }
    void resizeEvent(QResizeEvent* Event) override
    {
        QWidget::resizeEvent(Event);
        Placer->GeometryChanged();
    }
};

const TWindowPlacement Stored{100, 80, 400, 440, false};
const TWindowPlacement StoredMaximized{100, 80, 400, 440, true};

bool operator==(const QRect& Rect, const TWindowPlacement& Placement)
{
    return Rect == QRect(Placement.Left, Placement.Top, Placement.Width, Placement.Height);
}

} // namespace

class WindowPlacerTest : public QObject {
    Q_OBJECT

    // Placed as stored, shown, and restored on the screen as at the first show.
    static void ShowPlaced(TPlacedWindow& Window, const TWindowPlacement& Placement)
    {
        Window.Placer->Apply(Placement);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        Window.Placer->RestoreOnScreen();
    }

private slots:
    void theStoredRectangleComesBackWithItsFrame()
    {
        TPlacedWindow Window;
        ShowPlaced(Window, Stored);
        QVERIFY2(Window.frameGeometry() != Window.geometry(), "the platform draws no frame");
        QVERIFY(Window.frameGeometry() == Stored);
        QVERIFY(Window.Placer->Placement() == Stored);
    }

    void aMaximizedWindowKeepsItsNormalPlace()
    {
        TPlacedWindow Window;
        ShowPlaced(Window, StoredMaximized);
        QVERIFY(WaitFor([&Window] { return Window.isMaximized(); }));
        QVERIFY(Window.frameGeometry() != Stored);
        QVERIFY(Window.Placer->Placement() == StoredMaximized);
    }

    // A window manager that never frames the window: the rectangle is the stored
    // one, and the maximized state comes once the wait for the frame is over.
    void withoutAFrameTheMaximizedStateComesAfterTheWait()
    {
        TPlacedWindow Window(Qt::FramelessWindowHint);
        ShowPlaced(Window, StoredMaximized);
        QVERIFY(Window.geometry() == Stored);
        QTest::qWait(TWindowPlacer::FrameWaitMs / 2);
        QVERIFY(!Window.isMaximized());
        QVERIFY(WaitFor([&Window] { return Window.isMaximized(); }));
        QVERIFY(Window.normalGeometry() == Stored);
    }
};

BIVOXA_APP_TEST(WindowPlacerTest)
#include "WindowPlacerTest.moc"
