#include "widgets/ChannelLights.h"

#include "ChannelSplit.h"
#include "playback/uMIDIPlayer.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int LightSize = 12, LightGap = 3, Margin = 1;

} // namespace

TChannelLights::TChannelLights(TPlayer& Player, QWidget* Parent) : QWidget(Parent), FPlayer(Player), FSplit(Player.Split())
{
    setObjectName("pnlChannelLights");
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TChannelLights::sizeHint() const
{
    return {2 * Margin + 16 * LightSize + 15 * LightGap, 2 * Margin + LightSize};
}

QRect TChannelLights::LightRect(int Channel) const
{
    return {Margin + Channel * (LightSize + LightGap), Margin, LightSize, LightSize};
}

int TChannelLights::ChannelAt(const QPoint& Point) const
{
    for (int Channel = 0; Channel < 16; ++Channel)
        if (LightRect(Channel).contains(Point))
            return Channel;
    return -1;
}

bool TChannelLights::OnPortA(int Channel) const { return (FSplit.ChannelMask() >> Channel & 1) != 0; }

bool TChannelLights::Muted(int Channel) const { return (FSplit.MutedChannels() >> Channel & 1) != 0; }

QString TChannelLights::LightToolTip(int Channel) const
{
    return QString("Kanał %1: Port %2%3").arg(Channel + 1).arg(OnPortA(Channel) ? "A" : "B").arg(Muted(Channel) ? " (wyciszony)" : "");
}

void TChannelLights::Poll()
{
    const uint16_t Activity = FSplit.TakeChannelActivity();
    bool Changed = FShownMask != FSplit.ChannelMask() || FShownMuted != FSplit.MutedChannels();
    for (int Channel = 0; Channel < 16; ++Channel) {
        int& Glow = FGlow[static_cast<size_t>(Channel)];
        const int Was = Glow;
        Glow = (Activity >> Channel & 1) != 0 ? GlowPolls : std::max(0, Glow - 1);
        Changed = Changed || (Was > 0) != (Glow > 0);
    }
    if (Changed)
        update();
}

QColor TChannelLights::LightColour(int Channel) const
{
    const bool Lit = IsLit(Channel);
    if (Muted(Channel))
        return Lit ? QColor(0xD0, 0xD0, 0xD0) : QColor(0x90, 0x90, 0x90);
    if (OnPortA(Channel))
        return Lit ? QColor(0x3C, 0xB4, 0xFF) : QColor(0x2A, 0x62, 0xA8);
    return Lit ? QColor(0xFF, 0xC0, 0x30) : QColor(0xB0, 0x6A, 0x10);
}

void TChannelLights::paintEvent(QPaintEvent*)
{
    FShownMask = FSplit.ChannelMask();
    FShownMuted = FSplit.MutedChannels();
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    for (int Channel = 0; Channel < 16; ++Channel) {
        const QRect Light = LightRect(Channel);
        Painter.setPen(QPen(QColor(0x1D, 0x3F, 0x6E), 1));
        Painter.setBrush(LightColour(Channel));
        Painter.drawEllipse(Light.adjusted(0, 0, -1, -1));
        if (Muted(Channel)) {
            Painter.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
            Painter.drawLine(Light.topRight() + QPoint(-1, 1), Light.bottomLeft() + QPoint(1, -1));
        }
    }
}

void TChannelLights::mousePressEvent(QMouseEvent* Event)
{
    const int Channel = ChannelAt(Event->position().toPoint());
    if (Event->button() != Qt::LeftButton || Channel < 0)
        return QWidget::mousePressEvent(Event);
    FPlayer.SetChannelMuted(static_cast<TChannel>(Channel), !Muted(Channel));
    update();
}

bool TChannelLights::event(QEvent* Event)
{
    if (Event->type() != QEvent::ToolTip)
        return QWidget::event(Event);
    auto* Help = static_cast<QHelpEvent*>(Event);
    const int Channel = ChannelAt(Help->pos());
    if (Channel < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(Help->globalPos(), LightToolTip(Channel), this, LightRect(Channel));
    return true;
}
