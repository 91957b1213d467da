// Reads the recordings named on the command line in the time zone the environment names,
// and prints the time of each entry the device sent (milliseconds since the epoch), a line
// each, then each line left out as "unread LINE REASON". The recordings' time zone test
// runs it with a zone of its own: setting TZ inside a test would race the threads that
// read the environment.

#include "log/event_log.h"
#include "log/recording_reader.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QString::fromLocal8Bit(argv[i]));
    EventLog log;
    std::atomic<qsizetype> done{0};
    const std::atomic<bool> cancelled{false};
    const RecordingsRead read =
        readRecordings(paths, log, QStringLiteral("Connected to com port "), done, cancelled);
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log.kind(i) == EntryKind::Received)
            std::printf("%lld\n", static_cast<long long>(log.receivedAt(i)));
    for (const UnreadLine& line : read.unread)
        std::printf("unread %lld %d\n", static_cast<long long>(line.line), int(line.reason));
    return read.outcome == RecordingsRead::Read ? 0 : 1;
}
