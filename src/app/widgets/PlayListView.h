// The owner-drawn playlist of the main window.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

class TItem;
class TPlayListModel;

// Rows: black background, crimson when selected; the current row yellow and
// bold, played rows italic; durations right-aligned, long names cut with "...".
class TPlayListDelegate : public QStyledItemDelegate {
public:
    TPlayListDelegate(const TPlayListModel& PlayList, QObject* Parent) : QStyledItemDelegate(Parent), FPlayList(PlayList) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // A name cut with "..." shows the whole name and path as its tooltip.
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option, const QModelIndex& Index) override;

private:
    // The row's font: bold for the current row, italic once played.
    QFont ItemFont(const TItem& Item, int Row) const;
    // The room left for the name beside the duration.
    int NameWidth(const QFontMetrics& Metrics, const TItem& Item, const QRect& Row) const;

    const TPlayListModel& FPlayList;
};

// A press below the last row keeps the selection; Enter reports the current row.
class TPlayListView : public QListWidget {
public:
    TPlayListView(const TPlayListModel& PlayList, QWidget* Parent);
    std::function<void()> OnEnter;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};
