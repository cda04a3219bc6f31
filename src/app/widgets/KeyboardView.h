// A small keyboard of the 128 MIDI keys that shows which of them sound, each
// sounding key filled with a colour. It is told the keys; it reads nothing by
// itself. Its accessible description names the keys sounding ("C4, E4").
#pragma once

#include "ChannelWatch.h"

#include <QColor>
#include <QWidget>

class TKeyboardView : public QWidget {
public:
    explicit TKeyboardView(QWidget* Parent = nullptr);

    // Repaints only when the keys differ from those shown.
    void SetKeys(const TKeySet& Keys);
    const TKeySet& Keys() const { return FKeys; }
    void SetColour(const QColor& Colour);

    // "C4" for key 60, Polish names: B is B flat, H the note above it.
    static QString KeyName(int Key);
    // Where a key is drawn.
    QRectF KeyRect(int Key) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Describe();

    TKeySet FKeys;
    QColor FColour{0x3C, 0xB4, 0xFF};
};
