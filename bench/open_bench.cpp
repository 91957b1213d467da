// Opening a port: how long after the open its stale input is discarded (what a board that
// talks as its line opens would lose meanwhile), and how long the whole open takes with
// the looks at the system that come before it.

#include "bench/bench_probe.h"
#include "platform/com_port.h"
#include "platform/private/posix_serial_api.h"
#include "tools/pseudo_terminal.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kOpens = 101;

std::optional<double> g_openedAtMs;
std::vector<double> g_openToDiscardUs;

int openNoted(const char* path, int flags) {
    const int fd = PosixSerialApi::systemOpen(path, flags);
    g_openedAtMs = nowMs();
    return fd;
}

// Only the first discard after an open counts: Close discards as well.
int discardNoted(int fd, int queues) {
    if (g_openedAtMs)
        g_openToDiscardUs.push_back((nowMs() - *g_openedAtMs) * 1000);
    g_openedAtMs.reset();
    return PosixSerialApi::systemDiscard(fd, queues);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    posixSerial().open = openNoted;
    posixSerial().discard = discardNoted;
    PseudoTerminal device;
    TBComPort link;
    link.SetPort(device.slavePath());
    std::vector<double> openMs;
    for (int i = 0; i < kOpens; ++i) {
        const double start = nowMs();
        link.Open();
        openMs.push_back(nowMs() - start);
        link.Close();
    }
    row("open: us from open to discard, median", number(percentile(g_openToDiscardUs, 0.5), 0), "",
        "< 1000");
    row("open: us from open to discard, p99", number(percentile(g_openToDiscardUs, 0.99), 0), "",
        "< 1000");
    row("open: ms for the whole Open, median", number(percentile(openMs, 0.5), 2), "", "");
    return 0;
}
