// Prints each time given on the command line (milliseconds since the epoch) as the log
// writes it, a line each, in the time zone the environment names; given --offset first,
// with its offset from UTC, as the publisher writes it. The local-time tests run it with a
// zone of its own: setting TZ inside a test would race the threads that read the
// environment.

#include "log/local_time_text.h"
#include "publish/offset_time_text.h"

#include <QByteArray>

#include <cstdio>

int main(int argc, char* argv[]) {
    const bool withOffset = argc > 1 && QByteArray(argv[1]) == "--offset";
    LocalTimeText times;
    OffsetTimeText offsetTimes;
    for (int i = withOffset ? 2 : 1; i < argc; ++i) {
        QByteArray out;
        const qint64 time = QByteArray(argv[i]).toLongLong();
        if (withOffset)
            offsetTimes.append(time, out);
        else
            times.append(time, out);
        std::printf("%s\n", out.constData());
    }
    return 0;
}
