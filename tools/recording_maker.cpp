// recording-maker: writes a recording as the terminal makes one, of a scale watched for two
// days with a reading every two seconds: empty at first, 500 g put on in the morning and
// taken off in the evening, a 1 kg load all the second day, the cell creeping under each
// load and swinging a little with the room's warmth between day and night. The last line
// is cut short, as it is while the recording is still being written. The README's
// picture of a reopened recording is made with it.

#include "log/local_time_text.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr qint64 kIntervalMs = 2000;
constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDayMs = 24 * kHourMs;

// What lies on the scale, hours after the start (8:00 on the first day).
double loadAt(double hours) {
    if (hours >= 1 && hours < 10)
        return 500;
    if (hours >= 26 && hours < 46)
        return 1000;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recording-maker FILE.log\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const qint64 start = QDateTime(QDate(2026, 12, 21), QTime(8, 0)).toMSecsSinceEpoch();
    QRandomGenerator noise(711);
    LocalTimeText times;
    QByteArray out;
    times.append(start, out);
    out += "\tConnected to com port COM3\n";
    double shown = 0;
    double loadedSince = 0;
    double lastLoad = 0;
    for (qint64 at = kIntervalMs; at <= 2 * kDayMs; at += kIntervalMs) {
        const double hours = double(at) / double(kHourMs);
        const double load = loadAt(hours);
        if (load != lastLoad) {
            loadedSince = hours;
            lastLoad = load;
        }
        // A cell creeps under its load, most in the first hour; the room is warmest at 15:00.
        const double creep = load * 0.0004 * (1 - std::exp(-(hours - loadedSince)));
        const double warmth = 0.3 * std::sin((hours - 3) / 24 * 2 * std::numbers::pi);
        shown += (load + creep - shown) * 0.9;
        const double grams = shown + warmth + noise.bounded(0.2) - 0.1;
        times.append(start + at, out);
        out += "\tWeight: " + QByteArray::number(grams, 'f', 1) + " g\n";
    }
    // The line the recorder was writing when the file was copied.
    times.append(start + 2 * kDayMs + kIntervalMs, out);
    out += "\tWeig";
    return file.write(out) == out.size() ? 0 : 1;
}
