// The song's position bar: the part played, a handle at the position, the time
// under the mouse as its tooltip. A click seeks; the handle can be dragged, and
// the seek then happens when the mouse is released. It marks the loop's A and B
// with the section between them, and the song's markers as ticks along its foot.
// A screen reader reads the time and the song's length (TPositionBarAccessible).
#pragma once

#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QHelpEvent;

// What the bar marks besides the position, as values of its range.
struct TBarMarks {
    static constexpr int32_t None = -1;

    int32_t A = None;
    int32_t B = None;
    bool Looping = false; // the section between A and B plays over and over
    std::vector<int32_t> Markers;

    bool operator==(const TBarMarks&) const = default;
};

class TPositionBar : public QProgressBar {
public:
    explicit TPositionBar(QWidget* Parent = nullptr);

    const TBarMarks& Marks() const { return FMarks; }
    void SetMarks(const TBarMarks& Value);

    // The value at X pixels from the left: the bar's whole width spans the range.
    int32_t ValueAt(int X) const;
    bool Dragging() const { return FDragging; }
    // Where the handle stands: the dragged value while dragging, else the value.
    int32_t HandleValue() const;

    std::function<void(int X)> OnSeek;          // at the release of a click or a drag
    std::function<void(int32_t Value)> OnDrag;  // the handle moved by the mouse
    std::function<QString(int32_t Value)> ValueText; // the tooltip's text for a value
    std::function<int64_t(int32_t Value)> ValueMs;   // the playing time of a value

    // Where the handle stands and how long the song is, as a screen reader says
    // it: "1:05 z 3:20"; "brak utworu" while no song is loaded.
    QString PositionText() const;
    std::function<void(const QPoint& Global, int32_t Value)> OnContextMenu; // asked for at Value, while enabled

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void DragTo(int X);
    void ShowToolTip(const QHelpEvent& Event);
    QRect HandleRect() const;
    // The pixel column of Value.
    double XOf(int32_t Value) const;
    void PaintMarks(QPainter& Painter) const;

    bool FDragging = false;
    int FDragX = 0;
    TBarMarks FMarks;
};
