/*
 * Builds the karaoke window as a top-level window that holds one karaoke view, edge to edge.
 * Toggle hides it when it shows and is not minimised, and otherwise restores it and brings it
 * forward. F11 and Esc, pressed inside this window, switch full screen.
 */
#include "windows/uKaraoke.h"

#include "widgets/KaraokeView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

// Qt::Window makes it a window of its own even though it has a parent.
TfrmKaraoke::TfrmKaraoke(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName("frmKaraoke");
    setWindowTitle("Widok karaoke");
    setAccessibleName("Widok karaoke");
    setAccessibleDescription("Tekst śpiewanego utworu dla sali; F11 przełącza pełny ekran, Esc go opuszcza");
    View = new TKaraokeView(this);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(View);
    resize(800, 450);
}

void TfrmKaraoke::Toggle()
{
    // A minimised window counts as not shown, so Toggle restores it rather than hiding it.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

// Full screen on the screen the window stands on, so that a window moved to a
// second screen fills that one.
void TfrmKaraoke::ToggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void TfrmKaraoke::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F11)
        ToggleFullScreen();
    else if (Event->key() == Qt::Key_Escape && isFullScreen())
        showNormal();
    else
        QWidget::keyPressEvent(Event);
}
