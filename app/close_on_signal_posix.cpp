#include "app/close_on_signal.h"

#include "platform/end_request.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may do next to nothing, so it only writes a byte here; the event loop
// reads it from the other end and does the work.
int signalSocket[2] = {-1, -1};

void onEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void closeOnEndSignals(QWidget& window) {
    // Without the socket the signals keep their usual effect; the window works as ever.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSocket) != 0)
        return;
    // A command that waits for a stalled device ends as soon as the signal comes, and the
    // window then closes as below.
    endRequestDescriptor() = signalSocket[0];
    auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(signalSocket[0], bytes, sizeof bytes) > 0) {
        }
        window.close();
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
