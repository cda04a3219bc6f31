#include "widgets/PlayingRowFollower.h"

#include "playlist/PlayListModel.h"

#include <QAbstractItemView>
#include <QScrollBar>

#include <utility>

TPlayingRowFollower::TPlayingRowFollower(QAbstractItemView& View, const TPlayListModel& PlayList)
    : QObject(&View), FView(View), FPlayList(PlayList)
{
    connect(&PlayList, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& Roles) {
            if (Roles.contains(TPlayListModel::CurrentRole))
                OnCurrentRowChanged();
        });
    QScrollBar* Bar = View.verticalScrollBar();
    connect(Bar, &QAbstractSlider::valueChanged, this, &TPlayingRowFollower::OnScrolled);
    // The range follows the part of the list in sight, so it changes when that grows or shrinks.
    connect(Bar, &QAbstractSlider::rangeChanged, this, [this] {
        if (FFollowing)
            Follow();
    });
}

void TPlayingRowFollower::OnCurrentRowChanged()
{
    FFollowing = true;
    Follow();
}

// The wheel, the scroll bar or the keys moving the selection: whoever took the row
// out of sight wants to look elsewhere.
void TPlayingRowFollower::OnScrolled()
{
    if (!FScrolling && !CurrentRowInSight())
        FFollowing = false;
}

void TPlayingRowFollower::Follow()
{
    const QModelIndex Current = CurrentRow();
    if (!Current.isValid() || FView.verticalScrollBar()->isSliderDown())
        return;
    const bool Before = std::exchange(FScrolling, true);
    FView.scrollTo(Current, QAbstractItemView::EnsureVisible); // a row wholly in sight stays where it is
    FScrolling = Before;
}

QModelIndex TPlayingRowFollower::CurrentRow() const { return FPlayList.index(FPlayList.CurrentIndex()); }

bool TPlayingRowFollower::CurrentRowInSight() const
{
    const QModelIndex Current = CurrentRow();
    return Current.isValid() && FView.visualRect(Current).intersects(FView.viewport()->rect());
}
