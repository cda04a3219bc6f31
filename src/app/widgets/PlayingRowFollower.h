// Keeps the playlist's current (playing) row in sight: when another row becomes
// current, and when the list's visible part changes under it (the lyrics panel
// showing shrinks the list), the view scrolls just enough to show it. It does
// not fight the user: a row in sight is left where it is, nothing moves while
// the user holds the scroll bar, and once the user scrolls the row out of sight
// the view stays where the user put it until another row becomes current.
#pragma once

#include <QModelIndex>
#include <QObject>

class QAbstractItemView;
class TPlayListModel;

class TPlayingRowFollower : public QObject {
public:
    // Follows PlayList's current row in View, whose child it becomes.
    TPlayingRowFollower(QAbstractItemView& View, const TPlayListModel& PlayList);

private:
    void OnCurrentRowChanged();
    void OnScrolled();
    // Scrolls the current row into sight unless the user holds the scroll bar.
    void Follow();
    QModelIndex CurrentRow() const;
    bool CurrentRowInSight() const;

    QAbstractItemView& FView;
    const TPlayListModel& FPlayList;
    bool FFollowing = false; // the current row changed and nobody else has scrolled it out of sight since
    bool FScrolling = false; // the scroll under way is the follower's own
};
