// Prints, for each span given on the command line as "from,to" (milliseconds since the
// epoch), the local times of its ends, a line each, as one LocalClocks reads them span
// after span, in the time zone the environment names. The plot's clock test runs it with
// a zone of its own: setting TZ inside a test would race the threads that read the
// environment.

#include "plot/axis_ticks.h"

#include <QByteArray>
#include <QList>

#include <cstdio>

int main(int argc, char* argv[]) {
    LocalClocks clocks;
    for (int i = 1; i < argc; ++i) {
        const QList<QByteArray> ends = QByteArray(argv[i]).split(',');
        const qint64 from = ends.value(0).toLongLong();
        const qint64 to = ends.value(1).toLongLong();
        const LocalClock& clock = clocks.clockFor(from, to);
        std::printf("%lld %lld\n", (long long)clock.localMs(from), (long long)clock.localMs(to));
    }
    return 0;
}
