/*
 * The context menu is built fresh for one tick of the bar: set A or B there, clear both, and a
 * submenu that seeks to each song marker. The actions hold Player by reference and the tick by
 * value, so Player must outlive the menu's use. The menu belongs to Parent.
 */
#include "widgets/PositionMenu.h"

#include "playback/Engine.h"
#include "playback/SongClock.h"
#include "playback/uMIDIPlayer.h"

#include <QMenu>

namespace {

void AddLoopMarks(QMenu& Menu, TPlayer& Player, int32_t Tick)
{
    // Each action builds its loop from the current loop at the moment it runs, not at the moment
    // the menu was built.
    Menu.addAction("Ustaw tutaj początek pętli (A)", [&Player, Tick] { Player.SetLoop(Player.Loop().WithStart(Tick)); })
        ->setObjectName("acLoopStartHere");
    Menu.addAction("Ustaw tutaj koniec pętli (B)", [&Player, Tick] { Player.SetLoop(Player.Loop().WithEnd(Tick)); })
        ->setObjectName("acLoopEndHere");
    QAction* Clear = Menu.addAction("Usuń znaczniki A i B", [&Player] {
        // A default TLoop carries over only Enabled, so clearing the marks leaves the loop's
        // switch as it was.
        TLoop Cleared;
        Cleared.Enabled = Player.Loop().Enabled;
        Player.SetLoop(Cleared);
    });
    Clear->setObjectName("acClearLoopMarks");
    // The entry is greyed when neither mark is set.
    Clear->setEnabled(Player.Loop().HasStart() || Player.Loop().HasEnd());
}

// "Znaczniki utworu": an entry a marker, "01:23  Refren", greyed when the song has none.
void AddMarkers(QMenu& Menu, TPlayer& Player)
{
    QMenu* Markers = Menu.addMenu("Znaczniki utworu");
    Markers->setObjectName("pmnMarkers");
    Markers->setEnabled(!Player.Markers().empty());
    TMidiData& Song = Player.Engine().Data();
    const int32_t Tempo = Player.TempoPercent();
    // Whether hours are shown is decided once, from the whole song's length. So every entry uses
    // one format, even an early marker in a song over an hour long.
    const bool Hours = ShowsHours(PlayingTimeMs(Song, Player.SongLength(), Tempo));
    for (const TSongMarker& Marker : Player.Markers()) {
        // Marker times are playing times at the current TempoPercent, as the listener would hear
        // them.
        const QString Time = ClockText(PlayingTimeMs(Song, Marker.Tick, Tempo), Hours);
        Markers->addAction(Time + "  " + QString::fromStdString(Marker.Text), [&Player, Tick = Marker.Tick] { Player.Seek(Tick); });
    }
}

} // namespace

QMenu* PositionMenu(TPlayer& Player, int32_t Tick, QWidget* Parent)
{
    auto* Menu = new QMenu(Parent);
    Menu->setObjectName("pmnPosition");
    AddLoopMarks(*Menu, Player, Tick);
    Menu->addSeparator();
    AddMarkers(*Menu, Player);
    return Menu;
}
