/*
 * Works on frame rectangles in screen coordinates and tries the sides in the fixed order of
 * kSides, in three passes: whole size, shrunk size, then the largest visible part. placeBeside
 * turns real windows into such rectangles and the result back into a window's size and position.
 */
#include "app/window_beside.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

enum class Side { Right, Left, Below };
constexpr Side kSides[] = {Side::Right, Side::Left, Side::Below};

// The screen's free area on that side of the owner.
QSize roomOn(Side side, const QRect& owner, const QRect& screen) {
    // QRect's right() and bottom() are the last pixel inside, so the difference is the exact room:
    // a screen ending at 1919 and an owner ending at 799 leave 1120. It is negative when the owner
    // reaches past the screen.
    switch (side) {
    case Side::Right:
        return {screen.right() - owner.right(), screen.height()};
    case Side::Left:
        return {owner.left() - screen.left(), screen.height()};
    case Side::Below:
        break;
    }
    return {screen.width(), screen.bottom() - owner.bottom()};
}

// Against that side of the owner, as near its top or left as the screen lets it.
QRect placedOn(Side side, QSize size, const QRect& owner, const QRect& screen) {
    // Slides up just enough to fit: on a screen from 0 to 1079, a height of 600 and an owner's top
    // at 700 give 480. The outer max keeps the top edge visible when the window is too tall.
    const int top =
        std::max(screen.top(), std::min(owner.top(), screen.bottom() + 1 - size.height()));
    const int left =
        std::max(screen.left(), std::min(owner.left(), screen.right() + 1 - size.width()));
    switch (side) {
    case Side::Right:
        return {QPoint(owner.right() + 1, top), size};
    case Side::Left:
        return {QPoint(owner.left() - size.width(), top), size};
    case Side::Below:
        break;
    }
    return {QPoint(left, owner.bottom() + 1), size};
}

// Widened to 64 bits before multiplying; a place wholly off the screen counts as 0.
qint64 area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QRect besideWindow(const QRect& owner, QSize size, QSize least, const QRect& screen) {
    for (const Side side : kSides) {
        const QSize room = roomOn(side, owner, screen);
        if (room.width() >= size.width() && room.height() >= size.height())
            return placedOn(side, size, owner, screen);
    }
    for (const Side side : kSides) {
        // Negative room makes a size below the least, so that side is passed over.
        const QSize shrunk = size.boundedTo(roomOn(side, owner, screen));
        if (shrunk.width() >= least.width() && shrunk.height() >= least.height())
            return placedOn(side, shrunk, owner, screen);
    }
    // Shrinking would show no more of it: the screen's edge cuts it where the room ends.
    QRect mostShown = placedOn(kSides[0], size, owner, screen);
    for (const Side side : kSides) {
        const QRect place = placedOn(side, size, owner, screen);
        // Strictly greater, so a tie keeps the earlier side.
        if (area(place & screen) > area(mostShown & screen))
            mostShown = place;
    }
    return mostShown;
}

void placeBeside(QWidget& window, const QWidget& owner) {
    // Without a native window yet, the owner has no frame to measure, and none is counted.
    const QMargins frame = owner.windowHandle() ? owner.windowHandle()->frameMargins() : QMargins();
    const QRect place =
        besideWindow(owner.frameGeometry(), window.size().grownBy(frame),
                     window.minimumSize().grownBy(frame), owner.screen()->availableGeometry());
    // resize() takes the size without the frame, so the frame added above comes off again; move()
    // places the frame's corner, so it needs no correction.
    window.resize(place.size().shrunkBy(frame));
    window.move(place.topLeft());
}

void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}
