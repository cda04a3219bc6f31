// The position bar's context menu: the loop's A or B set at the place under the
// mouse, both cleared, and the song's markers to go to, each with its time.
#pragma once

#include <cstdint>

class QMenu;
class QWidget;
class TPlayer;

// The menu for the bar's value Tick under the mouse, owned by Parent; its actions act on Player.
QMenu* PositionMenu(TPlayer& Player, int32_t Tick, QWidget* Parent);
