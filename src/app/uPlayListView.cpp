/*
 * Shows the play list as black, fixed 23-pixel rows, drawn by a delegate that reads each row's
 * item and the current index from the play-list model. The current song is bold yellow and played
 * songs are italic. Each row's duration is right-aligned, and the name is cut at an ellipsis when
 * both do not fit.
 */
#include "uPlayListView.h"

#include "PlayListModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor CurrentText(255, 255, 0);
const QColor OtherText(255, 255, 153);
const QColor SelectedBack(204, 0, 51);
constexpr int RowHeight = 23;

QFont RowFont()
{
    QFont Font("Lucida Console");
    Font.setStyleHint(QFont::Monospace);
    Font.setPixelSize(13);
    return Font;
}

} // namespace

TPlayListView::TPlayListView(const TPlayListModel& PlayList, QWidget* Parent) : QListWidget(Parent)
{
    setItemDelegate(new TPlayListDelegate(PlayList, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setFont(RowFont());
}

void TPlayListView::mousePressEvent(QMouseEvent* Event)
{
    // A press below the last row is swallowed, so the selection is not cleared.
    if (!indexAt(Event->position().toPoint()).isValid()) {
        Event->accept(); // the empty area: nothing to select, nothing to lose
        return;
    }
    QListWidget::mousePressEvent(Event);
}

void TPlayListView::keyPressEvent(QKeyEvent* Event)
{
    // Enter goes to OnEnter only when one is set; otherwise the list handles it as usual.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && OnEnter) {
        OnEnter();
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
}

QSize TPlayListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), RowHeight};
}

void TPlayListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const TItem* Item = FPlayList.Items(Index.row());
    // When the model gives no item for the row, nothing is drawn, not even the background.
    if (Item == nullptr)
        return;
    const QRect R = Option.rect;
    const bool Current = Index.row() == FPlayList.CurrentIndex();
    Painter->save();
    Painter->fillRect(R, (Option.state & QStyle::State_Selected) ? SelectedBack : Qt::black);
    QFont Font = RowFont();
    Font.setBold(Current);
    Font.setItalic(Item->Played);
    Painter->setFont(Font);
    Painter->setPen(Current ? CurrentText : OtherText);
    const QFontMetrics Metrics(Font);
    // Text sits 4 pixels below the row's top plus the font's ascent; the 23-pixel row holds the
    // 13-pixel font.
    const int Baseline = R.top() + 4 + Metrics.ascent();
    const QString Duration = " " + Item->DurationText();
    const QString Name = Index.data().toString();
    const int WD = Metrics.horizontalAdvance(Duration);
    Painter->drawText(R.right() + 1 - WD, Baseline, Duration);
    // Example: a 300-pixel row with a 60-pixel duration fits a name up to 240 pixels; a wider name
    // gets "..." just left of the duration and is clipped to 300 - 60 - WE pixels.
    if (Metrics.horizontalAdvance(Name) <= R.width() - WD) {
        Painter->drawText(R.left(), Baseline, Name);
    } else {
        const int WE = Metrics.horizontalAdvance("...");
        Painter->drawText(R.right() + 1 - WD - WE, Baseline, "...");
        Painter->setClipRect(QRect(R.left(), R.top(), R.width() - WD - WE, R.height()));
        Painter->drawText(R.left(), Baseline, Name); // cut off mid-character at the "..."
    }
    Painter->restore();
}

void TPositionBar::mousePressEvent(QMouseEvent* Event)
{
    // OnClick gets the pixel column of the click; turning it into a song position is left to the
    // handler.
    if (OnClick)
        OnClick(static_cast<int>(Event->position().x()));
    Event->accept();
}
