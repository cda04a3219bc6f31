#include "widgets/PlayListView.h"

#include "playlist/PlayListModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor CurrentText(255, 255, 0);
const QColor OtherText(255, 255, 153);
const QColor SelectedBack(204, 0, 51);
constexpr int RowHeight = 23;
constexpr int RightMargin = 4; // room for an italic duration's slant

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
    if (!indexAt(Event->position().toPoint()).isValid()) {
        Event->accept(); // the empty area: nothing to select, nothing to lose
        return;
    }
    QListWidget::mousePressEvent(Event);
}

void TPlayListView::keyPressEvent(QKeyEvent* Event)
{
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

QFont TPlayListDelegate::ItemFont(const TItem& Item, int Row) const
{
    QFont Font = RowFont();
    Font.setBold(Row == FPlayList.CurrentIndex());
    Font.setItalic(Item.Played);
    return Font;
}

int TPlayListDelegate::NameWidth(const QFontMetrics& Metrics, const TItem& Item, const QRect& Row) const
{
    return Row.width() - RightMargin - Metrics.horizontalAdvance(" " + Item.DurationText());
}

void TPlayListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const TItem* Item = FPlayList.Items(Index.row());
    if (Item == nullptr)
        return;
    const QRect R = Option.rect;
    const bool Current = Index.row() == FPlayList.CurrentIndex();
    Painter->save();
    Painter->fillRect(R, (Option.state & QStyle::State_Selected) ? SelectedBack : Qt::black);
    const QFont Font = ItemFont(*Item, Index.row());
    Painter->setFont(Font);
    Painter->setPen(Current ? CurrentText : OtherText);
    const QFontMetrics Metrics(Font);
    const int Baseline = R.top() + 4 + Metrics.ascent();
    const QString Name = Index.data().toString();
    const int Room = NameWidth(Metrics, *Item, R);
    Painter->drawText(R.left() + Room, Baseline, " " + Item->DurationText());
    if (Metrics.horizontalAdvance(Name) <= Room) {
        Painter->drawText(R.left(), Baseline, Name);
    } else {
        const int WE = Metrics.horizontalAdvance("...");
        Painter->drawText(R.left() + Room - WE, Baseline, "...");
        Painter->setClipRect(QRect(R.left(), R.top(), Room - WE, R.height()));
        Painter->drawText(R.left(), Baseline, Name); // cut off mid-character at the "..."
    }
    Painter->restore();
}

bool TPlayListDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option, const QModelIndex& Index)
{
    const TItem* Item = FPlayList.Items(Index.row());
    if (Event->type() != QEvent::ToolTip || Item == nullptr)
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    const QFontMetrics Metrics(ItemFont(*Item, Index.row()));
    if (Metrics.horizontalAdvance(Index.data().toString()) <= NameWidth(Metrics, *Item, Option.rect))
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    QToolTip::showText(Event->globalPos(), Item->FileName, View);
    return true;
}
