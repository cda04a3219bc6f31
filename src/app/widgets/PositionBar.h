// The song's position bar: the part played, a handle at the position, the time
// under the mouse as its tooltip. A click seeks; the handle can be dragged, and
// the seek then happens when the mouse is released.
#pragma once

#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <functional>

class QHelpEvent;

class TPositionBar : public QProgressBar {
public:
    explicit TPositionBar(QWidget* Parent = nullptr);

    // The value at X pixels from the left: the bar's whole width spans the range.
    int32_t ValueAt(int X) const;
    bool Dragging() const { return FDragging; }
    // Where the handle stands: the dragged value while dragging, else the value.
    int32_t HandleValue() const;

    std::function<void(int X)> OnSeek;          // at the release of a click or a drag
    std::function<void(int32_t Value)> OnDrag;  // the handle moved by the mouse
    std::function<QString(int32_t Value)> ValueText; // the tooltip's text for a value

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void DragTo(int X);
    void ShowToolTip(const QHelpEvent& Event);
    QRect HandleRect() const;

    bool FDragging = false;
    int FDragX = 0;
};
