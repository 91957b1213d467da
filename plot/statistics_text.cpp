#include "plot/statistics_text.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The mean and the spread are told to two decimals beyond the readings'.
constexpr int kExtraDecimals = 2;
constexpr int kDriftDigits = 3;
constexpr int kMostDriftDecimals = 9;
// A double holds 17 significant digits; a weight is told with no more, and with an
// exponent once it needs more than these decimals or these digits before its point.
constexpr int kHeldDigits = 17;
constexpr int kMostDecimals = 20;

// A figure is never broken across lines: its words are joined by no-break spaces, and a
// word joiner holds "g/min" together.
constexpr QChar kNoBreakSpace(0x00a0);
constexpr QChar kWordJoiner(0x2060);
const QString kNoFigure = QStringLiteral("–");

// Without a unit the number stands alone, with no trailing space.
QString withUnit(const QString& number, const StatisticsWording& wording) {
    return wording.unit.isEmpty() ? number : number + kNoBreakSpace + wording.unit;
}

// The figures as numbers alone, as a spreadsheet takes them; empty where there is none.
struct Figures {
    QString readings;
    QString mean;
    QString deviation;
    QString lowest;
    QString highest;
    QString peakToPeak;
    QString drift;
};

// A figure that is no number, or one beyond the largest double (the spread of readings
// from -1e308 to 1e308), has none to tell.
QString weightFigure(double value, int decimals) {
    return std::isfinite(value) ? weightNumber(value, decimals) : QString();
}

QString driftFigure(double perMinute) {
    if (!std::isfinite(perMinute))
        return {};
    // Three digits that matter, and no exponent: 2180, 1.25, 0.00312.
    const int decimals =
        perMinute == 0
            ? 0
            : std::clamp(kDriftDigits - 1 - int(std::floor(std::log10(std::abs(perMinute)))), 0,
                         kMostDriftDecimals);
    return QString::number(perMinute, 'f', decimals);
}

Figures figuresOf(const SpanStatistics& statistics, const StatisticsWording& wording) {
    const int fine = wording.decimals + kExtraDecimals;
    return {QString::number(statistics.count),
            weightFigure(statistics.mean, fine),
            weightFigure(statistics.standardDeviation, fine),
            weightFigure(statistics.lowest, wording.decimals),
            weightFigure(statistics.highest, wording.decimals),
            weightFigure(statistics.highest - statistics.lowest, wording.decimals),
            driftFigure(statistics.driftPerMinute)};
}

} // namespace

QString weightNumber(double weight, int decimals) {
    if (!std::isfinite(weight))
        return QString::number(weight);
    const int magnitude = weight == 0 ? 0 : int(std::floor(std::log10(std::abs(weight))));
    const int held = std::clamp(kHeldDigits - 1 - magnitude, 0, decimals);
    if (magnitude < kHeldDigits && held <= kMostDecimals)
        return QString::number(weight, 'f', held);
    return QString::number(weight, 'e', QLocale::FloatingPointShortest);
}

// From a minute up, two units are given and the rest is cut, not rounded: 7,530,000 ms is 2 h 5
// min, its last 30 s dropped.
QString durationText(qint64 ms) {
    constexpr qint64 kMinute = 60'000;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < kMinute)
        return QStringLiteral("%1 s").arg(QString::number(double(ms) / 1000, 'f', 1));
    // The remainder is taken first, then divided: 723,900 % 60,000 is 3,900, which gives the 3 s
    // of 12 min 3 s.
    if (ms < kHour)
        return QStringLiteral("%1 min %2 s").arg(ms / kMinute).arg(ms % kMinute / 1000);
    if (ms < kDay)
        return QStringLiteral("%1 h %2 min").arg(ms / kHour).arg(ms % kHour / kMinute);
    return QStringLiteral("%1 d %2 h").arg(ms / kDay).arg(ms % kDay / kHour);
}

QString statisticsLine(const QString& span, const SpanStatistics& statistics,
                       const StatisticsWording& wording) {
    if (statistics.count == 0)
        return span + QStringLiteral(": no readings");
    const Figures figures = figuresOf(statistics, wording);
    const auto weight = [&](const QString& figure) {
        return figure.isEmpty() ? kNoFigure : withUnit(figure, wording);
    };
    const QString drift = figures.drift.isEmpty()
                              ? kNoFigure
                              : (statistics.driftPerMinute > 0 ? QStringLiteral("+") : QString()) +
                                    figures.drift + kNoBreakSpace + wording.unit + u'/' +
                                    kWordJoiner + QStringLiteral("min");
    const auto figure = [](const QString& name, const QString& value) {
        return name + kNoBreakSpace + value;
    };
    const QString count =
        figures.readings + kNoBreakSpace +
        (statistics.count == 1 ? QStringLiteral("reading") : QStringLiteral("readings")) +
        kNoBreakSpace + QStringLiteral("in") + kNoBreakSpace +
        durationText(statistics.lastTime - statistics.firstTime).replace(u' ', kNoBreakSpace);
    // Lines break only between the figures.
    return QStringList{span + QStringLiteral(": ") + count,
                       figure(QStringLiteral("mean"), weight(figures.mean)),
                       figure(QStringLiteral("sd"), weight(figures.deviation)),
                       figure(QStringLiteral("min"), weight(figures.lowest)),
                       figure(QStringLiteral("max"), weight(figures.highest)),
                       figure(QStringLiteral("p-p"), weight(figures.peakToPeak)),
                       figure(QStringLiteral("drift"), drift)}
        .join(QStringLiteral(" · "));
}

QString statisticsTable(const SpanStatistics& statistics, const StatisticsWording& wording,
                        qint64 clockSetBack) {
    if (statistics.count == 0)
        return QStringLiteral("Readings\t0\n");
    const auto time = [&](qint64 at) {
        return QDateTime::fromMSecsSinceEpoch(at - clockSetBack)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    };
    // A cell a number, so that a spreadsheet computes with it: the units go in the names.
    const auto in = [](const QString& name, const QString& unit) {
        return unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + u')';
    };
    const QString& unit = wording.unit;
    const Figures figures = figuresOf(statistics, wording);
    const QString seconds =
        QString::number(double(statistics.lastTime - statistics.firstTime) / 1000, 'f', 3);
    const QStringList lines{
        QStringLiteral("From\t") + time(statistics.firstTime),
        QStringLiteral("To\t") + time(statistics.lastTime),
        QStringLiteral("Readings\t") + figures.readings,
        in(QStringLiteral("Duration"), QStringLiteral("s")) + u'\t' + seconds,
        in(QStringLiteral("Mean"), unit) + u'\t' + figures.mean,
        in(QStringLiteral("Standard deviation"), unit) + u'\t' + figures.deviation,
        in(QStringLiteral("Minimum"), unit) + u'\t' + figures.lowest,
        in(QStringLiteral("Maximum"), unit) + u'\t' + figures.highest,
        in(QStringLiteral("Peak-to-peak"), unit) + u'\t' + figures.peakToPeak,
        in(QStringLiteral("Drift"), unit + QStringLiteral("/min")) + u'\t' + figures.drift};
    return lines.join(u'\n') + u'\n';
}
