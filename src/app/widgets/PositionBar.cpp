/*
 * The position bar is a QProgressBar painted over with the loop section, the marker ticks, the A
 * and B marks and a handle. ValueAt turns pixels into values and XOf turns values into pixels,
 * both over the full width. A left press starts a drag: each move stores FDragX and reports its
 * value through OnDrag, and the release reports the clamped pixel X through OnSeek. HandleValue
 * shows the dragged value until then. Every callback is an optional std::function, and each is
 * checked before it is called.
 */
#include "widgets/PositionBar.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int HandleWidth = 9;
const QColor HandleBorder(42, 98, 168);
const QColor HandleFace(244, 248, 253);
const QColor DisabledBorder(150, 164, 182);
const QColor MarkA(20, 140, 70);
const QColor MarkB(190, 40, 40);
const QColor Section(120, 130, 140, 70);
const QColor LoopingSection(42, 98, 168, 110);
const QColor MarkerTick(40, 40, 40);
constexpr int MarkerTickHeight = 4;

} // namespace

TPositionBar::TPositionBar(QWidget* Parent) : QProgressBar(Parent)
{
    setTextVisible(false);
}

int32_t TPositionBar::ValueAt(int X) const
{
    // X is clamped to the bar and the width is at least 1, so there is no division by zero.
    // Example: range 0..1000, width 200: X 50 gives 250, X -5 gives 0, X 300 gives 1000.
    const int Clamped = std::clamp(X, 0, width());
    const double Value = minimum() + static_cast<double>(Clamped) * (maximum() - minimum()) / std::max(1, width());
    return static_cast<int32_t>(std::nearbyint(Value));
}

int32_t TPositionBar::HandleValue() const { return FDragging ? ValueAt(FDragX) : value(); }

QString TPositionBar::PositionText() const
{
    // A disabled bar, or one without ValueText, reads as having no song.
    if (!isEnabled() || !ValueText)
        return "brak utworu";
    return ValueText(HandleValue()) + " z " + ValueText(maximum());
}

void TPositionBar::SetMarks(const TBarMarks& Value)
{
    // Equal marks cause no repaint.
    if (Value == FMarks)
        return;
    FMarks = Value;
    update();
}

double TPositionBar::XOf(int32_t Value) const
{
    // A span of at least 1 keeps a range with equal minimum and maximum from dividing by zero.
    const int Span = std::max(1, maximum() - minimum());
    return static_cast<double>(Value - minimum()) * width() / Span;
}

// The handle is centred on its value, kept whole inside the bar at both ends.
QRect TPositionBar::HandleRect() const
{
    const double Centre = XOf(HandleValue());
    // Example: width 200, HandleWidth 9. A centre at 2 gives left -2, clamped to 0, and a centre
    // at 199 gives 195, clamped to 191. A bar narrower than the handle keeps left at 0.
    const int Left = std::clamp(static_cast<int>(std::lround(Centre)) - HandleWidth / 2, 0, std::max(0, width() - HandleWidth));
    return {Left, 0, HandleWidth, height()};
}

void TPositionBar::paintEvent(QPaintEvent* Event)
{
    // The base class paints the played part first, so the marks and the handle are drawn over it.
    QProgressBar::paintEvent(Event);
    QPainter Painter(this);
    PaintMarks(Painter);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(isEnabled() ? HandleBorder : DisabledBorder);
    Painter.setBrush(HandleFace);
    // The half-pixel inset puts the antialiased one-pixel border on pixel centres, so it stays
    // sharp.
    Painter.drawRoundedRect(QRectF(HandleRect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

// The section first, then the markers along the foot and the marks A and B over them.
void TPositionBar::PaintMarks(QPainter& Painter) const
{
    const auto Column = [this](int32_t Value) { return static_cast<int>(std::lround(XOf(Value))); };
    // The section is drawn only when both A and B are set. A QRect built from two points includes
    // both corners, hence the -1 on the right and the bottom.
    if (FMarks.A != TBarMarks::None && FMarks.B != TBarMarks::None)
        Painter.fillRect(QRect(QPoint(Column(FMarks.A), 0), QPoint(Column(FMarks.B) - 1, height() - 1)),
            FMarks.Looping ? LoopingSection : Section);
    for (const int32_t Marker : FMarks.Markers)
        Painter.fillRect(Column(Marker), height() - MarkerTickHeight, 1, MarkerTickHeight, MarkerTick);
    for (const auto& [Mark, Colour] : {std::pair{FMarks.A, MarkA}, std::pair{FMarks.B, MarkB}})
        if (Mark != TBarMarks::None)
            Painter.fillRect(std::clamp(Column(Mark) - 1, 0, std::max(0, width() - 2)), 0, 2, height(), Colour);
}

void TPositionBar::contextMenuEvent(QContextMenuEvent* Event)
{
    // The event is accepted even when no menu is shown, so it is not passed on to the parent
    // widgets.
    Event->accept();
    if (OnContextMenu && isEnabled())
        OnContextMenu(Event->globalPos(), ValueAt(Event->pos().x()));
}

bool TPositionBar::event(QEvent* Event)
{
    // The tooltip shows the time under the mouse. A disabled bar, or one without ValueText, falls
    // through to the base class and its fixed tooltip.
    if (Event->type() == QEvent::ToolTip && ValueText && isEnabled()) {
        ShowToolTip(*static_cast<QHelpEvent*>(Event));
        return true;
    }
    return QProgressBar::event(Event);
}

void TPositionBar::ShowToolTip(const QHelpEvent& Event)
{
    QToolTip::showText(Event.globalPos(), ValueText(ValueAt(Event.pos().x())), this);
}

void TPositionBar::mousePressEvent(QMouseEvent* Event)
{
    Event->accept();
    // Only the left button drags. Other presses are accepted and ignored.
    if (Event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    DragTo(static_cast<int>(Event->position().x()));
}

void TPositionBar::mouseMoveEvent(QMouseEvent* Event)
{
    Event->accept();
    if (FDragging)
        DragTo(static_cast<int>(Event->position().x()));
}

void TPositionBar::mouseReleaseEvent(QMouseEvent* Event)
{
    Event->accept();
    // Only the release of the left button ends a drag that was started.
    if (!FDragging || Event->button() != Qt::LeftButton)
        return;
    FDragging = false;
    const int X = std::clamp(static_cast<int>(Event->position().x()), 0, width());
    // With FDragging cleared, the repaint puts the handle back at value() until the owner seeks.
    update();
    if (OnSeek)
        OnSeek(X);
}

// A bar disabled under the mouse (the song ended) gets no release: the drag is dropped.
void TPositionBar::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::EnabledChange && !isEnabled() && FDragging) {
        FDragging = false;
        update();
    }
    QProgressBar::changeEvent(Event);
}

void TPositionBar::DragTo(int X)
{
    FDragX = std::clamp(X, 0, width());
    update();
    if (OnDrag)
        OnDrag(ValueAt(FDragX));
}
