/*
 * Shows the playlist model in a list view whose rows TPlayListDelegate draws from the model's
 * roles: name, duration, current, played and failure text. The delegate measures the name against
 * the room left beside the duration the same way in paint and in the tooltip, so the file name
 * appears as a tooltip only when the name is cut.
 */
#include "widgets/PlayListView.h"

#include "playlist/PlayListModel.h"
#include "widgets/PlayingRowFollower.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor CurrentText(255, 255, 0);
const QColor OtherText(255, 255, 153);
const QColor FailedText(170, 170, 170); // greyed, readable on black and on the selection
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

QString Failure(const QModelIndex& Index) { return Index.data(TPlayListModel::FailureRole).toString(); }

// A song counts as failed when its failure text is not empty.
bool HasFailed(const QModelIndex& Index) { return !Failure(Index).isEmpty(); }

QColor TextColour(const QModelIndex& Index)
{
    // A failed row is grey even when it is the current row.
    if (HasFailed(Index))
        return FailedText;
    return Index.data(TPlayListModel::CurrentRole).toBool() ? CurrentText : OtherText;
}

} // namespace

TPlayListView::TPlayListView(TPlayListModel& PlayList, QWidget* Parent) : QListView(Parent)
{
    setModel(&PlayList);
    setItemDelegate(new TPlayListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row has the same height, the constant that the delegate's sizeHint returns.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setFont(ListFont());
    new TPlayingRowFollower(*this, PlayList);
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
    // Enter is handled here only when OnEnter is set; otherwise the list handles it as usual.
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
    // A failed row is struck through and never italic, even once played.
    Font.setItalic(Index.data(TPlayListModel::PlayedRole).toBool() && !HasFailed(Index));
    Font.setStrikeOut(HasFailed(Index));
    return Font;
}

int TPlayListDelegate::NameWidth(const QFontMetrics& Metrics, const QModelIndex& Index, const QRect& Row)
{
    // For example a row 300 pixels wide whose " 3:45" measures 40 leaves 300 - 4 - 40 = 256 pixels
    // for the name.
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
    Painter->setPen(TextColour(Index));
    const QFontMetrics Metrics(Font);
    const int Baseline = R.top() + 4 + Metrics.ascent();
    const QString Name = Index.data().toString();
    const int Room = NameWidth(Metrics, Index, R);
    // The duration starts where the name's room ends, so it sits at the right edge less the
    // margin.
    Painter->drawText(R.left() + Room, Baseline, " " + DurationText(Index));
    // In that example a name over 256 pixels gets "..." of, say, 24 pixels at 232 and is clipped
    // to its first 232 pixels.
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
    // Only tooltip events on a valid row are answered here; other help events, and rows that need
    // no tip, go to the base delegate.
    const QString Tip = Event->type() == QEvent::ToolTip && Index.isValid() ? ToolTip(Index, Option.rect) : QString();
    if (Tip.isEmpty())
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    QToolTip::showText(Event->globalPos(), Tip, View);
    return true;
}

QString TPlayListDelegate::ToolTip(const QModelIndex& Index, const QRect& Row)
{
    QStringList Lines;
    const QFontMetrics Metrics(RowFont(Index));
    // Uses the same font and width test as paint, so the file name is added only for a name that
    // is cut.
    if (Metrics.horizontalAdvance(Index.data().toString()) > NameWidth(Metrics, Index, Row))
        Lines << Index.data(TPlayListModel::FileNameRole).toString();
    if (HasFailed(Index))
        Lines << Failure(Index);
    return Lines.join('\n');
}
