#include "platform/arrival_notifier.h"

#include "platform/com_device.h"

#include <QSocketNotifier>

// A descriptor tells of waiting bytes for as long as they wait, so a socket notifier on
// it is all there is to it; it never fails.
struct ArrivalNotifier::Watch {
    QSocketNotifier readable{QSocketNotifier::Read};
};

ArrivalNotifier::ArrivalNotifier(std::function<void()> onArrival,
                                 std::function<void(const QString&)>)
    : m_watch(std::make_unique<Watch>()) {
    m_watch->readable.setEnabled(false);
    QObject::connect(&m_watch->readable, &QSocketNotifier::activated, &m_watch->readable,
                     std::move(onArrival));
}

ArrivalNotifier::~ArrivalNotifier() = default;

void ArrivalNotifier::watch(const ComDevice& device) {
    m_watch->readable.setSocket(device.nativeHandle());
    m_watch->readable.setEnabled(true);
}

void ArrivalNotifier::setEnabled(bool enabled) {
    m_watch->readable.setEnabled(enabled);
}

void ArrivalNotifier::stop() {
    m_watch->readable.setEnabled(false);
    m_watch->readable.setSocket(-1);
}
