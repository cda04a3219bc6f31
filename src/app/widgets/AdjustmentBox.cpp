#include "widgets/AdjustmentBox.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

TAdjustmentBox::TAdjustmentBox(QWidget* Parent) : QSpinBox(Parent)
{
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FTyping = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { FTyping = false; });
}

// A key is offered to the widget with the focus before it runs a shortcut; the box
// would take Space and letters as text and arrows as cursor moves, but not every
// key (PageUp, PageDown): while the user types, the box keeps them all but Space,
// which no number holds.
bool TAdjustmentBox::event(QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride) {
        const QKeySequence Key(static_cast<QKeyEvent*>(Event)->keyCombination());
        if (TransportKeys.contains(Key)) {
            Event->setAccepted(FTyping && Key != QKeySequence(Qt::Key_Space)); // not taken: the window's shortcut runs
            return true;
        }
    }
    return QSpinBox::event(Event);
}

void TAdjustmentBox::stepBy(int Steps)
{
    QSpinBox::stepBy(Steps);
    FTyping = false; // the text is the value's again
    FStepped = true;
}

void TAdjustmentBox::mousePressEvent(QMouseEvent* Event)
{
    FStepped = false;
    QSpinBox::mousePressEvent(Event); // an arrow steps, and keeps stepping while held
}

void TAdjustmentBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QSpinBox::mouseReleaseEvent(Event);
    if (std::exchange(FStepped, false))
        PointerStepped();
}

void TAdjustmentBox::wheelEvent(QWheelEvent* Event)
{
    QSpinBox::wheelEvent(Event);
    PointerStepped();
}

void TAdjustmentBox::PointerStepped()
{
    if (OnPointerStep)
        OnPointerStep();
}
