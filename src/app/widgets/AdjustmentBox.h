// A spin box of the play controls that holds the keyboard only while a number
// is typed into it. A step by its arrows or the mouse wheel hands the keyboard
// on (OnPointerStep), and the transport's keys are not the box's but while the
// user types: Space pauses the song instead of typing a space, Ctrl+Left and
// Ctrl+Right go to the previous and next songs instead of moving the cursor,
// Left and Right seek, PageUp and PageDown go to the song's markers instead of
// stepping the box. While the user types they are all the box's but Space, which
// a number never holds: it pauses and plays on, and the number typed stays.
// Typing ends when it is entered (Enter, or leaving the box) or a step replaces it.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QSpinBox>

#include <functional>

class TAdjustmentBox : public QSpinBox {
public:
    explicit TAdjustmentBox(QWidget* Parent);

    // A step by the arrows or the wheel was taken.
    std::function<void()> OnPointerStep;
    // The transport's keys, which run their shortcuts unless the user is typing.
    QList<QKeySequence> TransportKeys;

protected:
    bool event(QEvent* Event) override;
    void stepBy(int Steps) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void PointerStepped();

    bool FTyping = false;  // the user has edited the text since it was entered or replaced
    bool FStepped = false; // the press under way stepped the box
};
