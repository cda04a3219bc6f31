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

QFont ListFont()
{
    QFont Font("Lucida Console");
    Font.setStyleHint(QFont::Monospace);
    Font.setPixelSize(13);
    return Font;
}

QString DurationText(const QModelIndex& Index) { return Index.data(TPlayListModel::DurationTextRole).toString(); }

} // namespace

TPlayListView::TPlayListView(TPlayListModel& PlayList, QWidget* Parent) : QListView(Parent)
{
    setModel(&PlayList);
    setItemDelegate(new TPlayListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setFont(ListFont());
}

void TPlayListView::mousePressEvent(QMouseEvent* Event)
{
    if (!indexAt(Event->position().toPoint()).isValid()) {
        Event->accept(); // the empty area: nothing to select, nothing to lose
        return;
    }
    QListView::mousePressEvent(Event);
}

void TPlayListView::keyPressEvent(QKeyEvent* Event)
{
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && OnEnter) {
        OnEnter();
        Event->accept();
        return;
    }
    QListView::keyPressEvent(Event);
}

QSize TPlayListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), RowHeight};
}

QFont TPlayListDelegate::RowFont(const QModelIndex& Index)
{
    QFont Font = ListFont();
    Font.setBold(Index.data(TPlayListModel::CurrentRole).toBool());
    Font.setItalic(Index.data(TPlayListModel::PlayedRole).toBool());
    return Font;
}

int TPlayListDelegate::NameWidth(const QFontMetrics& Metrics, const QModelIndex& Index, const QRect& Row)
{
    return Row.width() - RightMargin - Metrics.horizontalAdvance(" " + DurationText(Index));
}

void TPlayListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    if (!Index.isValid())
        return;
    const QRect R = Option.rect;
    Painter->save();
    Painter->fillRect(R, (Option.state & QStyle::State_Selected) ? SelectedBack : Qt::black);
    const QFont Font = RowFont(Index);
    Painter->setFont(Font);
    Painter->setPen(Index.data(TPlayListModel::CurrentRole).toBool() ? CurrentText : OtherText);
    const QFontMetrics Metrics(Font);
    const int Baseline = R.top() + 4 + Metrics.ascent();
    const QString Name = Index.data().toString();
    const int Room = NameWidth(Metrics, Index, R);
    Painter->drawText(R.left() + Room, Baseline, " " + DurationText(Index));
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
    if (Event->type() != QEvent::ToolTip || !Index.isValid())
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    const QFontMetrics Metrics(RowFont(Index));
    if (Metrics.horizontalAdvance(Index.data().toString()) <= NameWidth(Metrics, Index, Option.rect))
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    QToolTip::showText(Event->globalPos(), Index.data(TPlayListModel::FileNameRole).toString(), View);
    return true;
}
