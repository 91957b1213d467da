#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

// Runs an update of the screen at most once a frame. Data can arrive far faster than a
// screen shows it; asking for an update at every piece would spend the user-interface
// thread on drawing that no one can see. The timer runs only while an update is due, so
// an idle window costs nothing.
class FramePacer {
public:
    // How an update that is asked for within a frame of the last one waits: until that
    // frame is over, or until the first request after it, so that updates that follow
    // something else wake the thread for nothing of their own while requests keep coming;
    // a frame after a request at the latest, once they stop.
    enum class Waiting { ForTheFrame, ForALaterRequest };

    // A frame is the owner's screen's refresh period, or the given period when longer.
    FramePacer(QWidget* owner, std::function<void()> update, std::chrono::milliseconds least = {},
               Waiting waiting = Waiting::ForTheFrame);

    // The update runs on the next pass of the event loop, or once a frame has passed
    // since the last one.
    void request();
    // Runs a requested update now.
    void flush();

private:
    QWidget* m_owner;
    std::function<void()> m_update;
    QTimer m_due;
    QElapsedTimer m_sinceLast;
    std::chrono::milliseconds m_least;
    Waiting m_waiting;
};
