#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where a window of the given frame size goes beside the owner's frame on the screen's
// free area, never over the owner: to its right where the screen has room for it, else
// to its left, else below it, as near the owner's top (or left, below it) as the screen
// allows. Where no side has room for the whole window, it is shrunk to the room of the
// first side that takes it at its least size; where none does, it goes to the side that
// shows the most of it, in part past the screen's edge.
QRect besideWindow(const QRect& owner, QSize size, QSize least, const QRect& screen);

// Moves and sizes window, a window not yet shown, to its place beside owner's frame on
// owner's screen. Its frame is taken to be as thick as the owner's, which the system has
// drawn already.
void placeBeside(QWidget& window, const QWidget& owner);

// Shows window, or brings it back from behind others, as the window the user works in.
void bringForward(QWidget& window);
