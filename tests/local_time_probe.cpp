// Prints each time given on the command line (milliseconds since the epoch) as the log
// writes it, a line each, in the time zone the environment names. The local-time test runs
// it with a zone of its own: setting TZ inside a test would race the threads that read
// the environment.

#include "log/local_time_text.h"

#include <QByteArray>

#include <cstdio>

int main(int argc, char* argv[]) {
    LocalTimeText times;
    for (int i = 1; i < argc; ++i) {
        QByteArray out;
        times.append(QByteArray(argv[i]).toLongLong(), out);
        std::printf("%s\n", out.constData());
    }
    return 0;
}
