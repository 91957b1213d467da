#pragma once

#include <QString>

#include <functional>
#include <memory>

class ComDevice;

// Wakes the user-interface thread when bytes arrive on an open device, and never while
// the line is idle: the one part of receiving that each system does its own way.
//
// While enabled and watching, onArrival runs from the event loop whenever bytes wait to
// be read; it may run once more than there are bytes, and the reader then finds none.
// onFailure runs, at most once a watch, when the system can no longer tell of arrivals;
// the notifier is then disabled.
class ArrivalNotifier {
public:
    ArrivalNotifier(std::function<void()> onArrival,
                    std::function<void(const QString& reason)> onFailure);
    ArrivalNotifier(const ArrivalNotifier&) = delete;
    ArrivalNotifier& operator=(const ArrivalNotifier&) = delete;
    ~ArrivalNotifier();

    // Starts watching device, enabled. The device must stay open until stop().
    void watch(const ComDevice& device);
    void setEnabled(bool enabled);
    // Stops watching; after it nothing of the device is touched.
    void stop();

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};
