/*
 * Requests arm a single-shot timer whose timeout runs flush(), and flush() restarts the clock from
 * which later requests measure their wait.
 */
#include "window/frame_pacer.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// When the screen does not say its refresh rate.
constexpr double kDefaultFramesPerSecond = 60;

} // namespace

FramePacer::FramePacer(QWidget* owner, std::function<void()> update,
                       std::chrono::milliseconds least, Waiting waiting)
    : m_owner(owner)
    , m_update(std::move(update))
    , m_least(least)
    , m_waiting(waiting) {
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_due, &QTimer::timeout, owner, [this] { flush(); });
}

void FramePacer::request() {
    // With ForALaterRequest a wait of a whole frame can still be cut short below; a timer already
    // set to 0 can't fire sooner.
    if (m_due.isActive() && (m_waiting == Waiting::ForTheFrame || m_due.interval() == 0))
        return;
    const QScreen* screen = m_owner->screen();
    const double rate =
        screen && screen->refreshRate() > 1 ? screen->refreshRate() : kDefaultFramesPerSecond;
    // Rounded up to whole milliseconds: 60 Hz gives 17, so with no longer least period a
    // ForTheFrame request 5 ms after an update waits 12.
    const auto frameMs = std::max<qint64>(qint64(std::ceil(1000 / rate)), m_least.count());
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : frameMs;
    if (m_waiting == Waiting::ForTheFrame)
        m_due.start(int(std::max<qint64>(0, frameMs - since)));
    else if (since >= frameMs)
        m_due.start(0);
    else if (!m_due.isActive())
        m_due.start(int(frameMs));
}

void FramePacer::flush() {
    // Stopped first, so that a direct call leaves no second run pending.
    m_due.stop();
    m_sinceLast.start();
    m_update();
}
