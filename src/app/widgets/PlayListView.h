// The owner-drawn playlist of the main window, a view over the playlist model.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

class TPlayListModel;

// Rows: black background, crimson when selected; the current row yellow and
// bold, played rows italic, rows whose song could not play grey and struck
// through; durations right-aligned, long names cut with "...".
class TPlayListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // A name cut with "..." shows the whole name and path as its tooltip, a song
    // that could not play why.
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option, const QModelIndex& Index) override;

private:
    // The row's font: bold for the current row, italic once played, struck through
    // when its song could not play.
    static QFont RowFont(const QModelIndex& Index);
    // The row's tooltip, empty when it needs none.
    static QString ToolTip(const QModelIndex& Index, const QRect& Row);
    // The room left for the name beside the duration.
    static int NameWidth(const QFontMetrics& Metrics, const QModelIndex& Index, const QRect& Row);
};

// A press below the last row keeps the selection; Enter reports the current row;
// the playing row is kept in sight (TPlayingRowFollower).
class TPlayListView : public QListView {
public:
    TPlayListView(TPlayListModel& PlayList, QWidget* Parent);
    std::function<void()> OnEnter;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};
