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

// A figure is never broken across lines: its words are joined by no-break spaces, and a
// word joiner holds "g/min" together.
constexpr QChar kNoBreakSpace(0x00a0);
constexpr QChar kWordJoiner(0x2060);

QString withUnit(const QString& number, const StatisticsWording& wording) {
    return wording.unit.isEmpty() ? number : number + kNoBreakSpace + wording.unit;
}

QString weight(double value, int decimals, const StatisticsWording& wording) {
    if (std::isnan(value))
        return QStringLiteral("–");
    return withUnit(QString::number(value, 'f', decimals), wording);
}

QString drift(double perMinute, const StatisticsWording& wording) {
    if (std::isnan(perMinute))
        return QStringLiteral("–");
    // Three digits that matter, and no exponent: 2180, 1.25, 0.00312.
    const int decimals =
        perMinute == 0
            ? 0
            : std::clamp(kDriftDigits - 1 - int(std::floor(std::log10(std::abs(perMinute)))), 0,
                         kMostDriftDecimals);
    const QString number = QString::number(perMinute, 'f', decimals);
    return (perMinute > 0 ? QStringLiteral("+") : QString()) + number + kNoBreakSpace +
           wording.unit + u'/' + kWordJoiner + QStringLiteral("min");
}

struct Figures {
    QString readings;
    QString duration;
    QString mean;
    QString deviation;
    QString lowest;
    QString highest;
    QString peakToPeak;
    QString drift;
};

Figures figuresOf(const SpanStatistics& statistics, const StatisticsWording& wording) {
    const int fine = wording.decimals + kExtraDecimals;
    return {QString::number(statistics.count),
            durationText(statistics.lastTime - statistics.firstTime),
            weight(statistics.mean, fine, wording),
            weight(statistics.standardDeviation, fine, wording),
            weight(statistics.lowest, wording.decimals, wording),
            weight(statistics.highest, wording.decimals, wording),
            weight(statistics.highest - statistics.lowest, wording.decimals, wording),
            drift(statistics.driftPerMinute, wording)};
}

} // namespace

QString durationText(qint64 ms) {
    constexpr qint64 kMinute = 60'000;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < kMinute)
        return QStringLiteral("%1 s").arg(QString::number(double(ms) / 1000, 'f', 1));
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
    const auto figure = [](const QString& name, const QString& value) {
        return name + kNoBreakSpace + value;
    };
    const QString count = figures.readings + kNoBreakSpace + QStringLiteral("readings") +
                          kNoBreakSpace + QStringLiteral("in") + kNoBreakSpace +
                          QString(figures.duration).replace(u' ', kNoBreakSpace);
    // Lines break only between the figures.
    return QStringList{span + QStringLiteral(": ") + count,
                       figure(QStringLiteral("mean"), figures.mean),
                       figure(QStringLiteral("sd"), figures.deviation),
                       figure(QStringLiteral("min"), figures.lowest),
                       figure(QStringLiteral("max"), figures.highest),
                       figure(QStringLiteral("p-p"), figures.peakToPeak),
                       figure(QStringLiteral("drift"), figures.drift)}
        .join(QStringLiteral(" · "));
}

QString statisticsTable(const SpanStatistics& statistics, const StatisticsWording& wording,
                        qint64 clockSetBack) {
    const auto time = [&](qint64 at) {
        return QDateTime::fromMSecsSinceEpoch(at - clockSetBack)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    };
    QStringList lines;
    if (statistics.count > 0) {
        const Figures figures = figuresOf(statistics, wording);
        lines = {QStringLiteral("From\t") + time(statistics.firstTime),
                 QStringLiteral("To\t") + time(statistics.lastTime),
                 QStringLiteral("Readings\t") + figures.readings,
                 QStringLiteral("Duration\t") + figures.duration,
                 QStringLiteral("Mean\t") + figures.mean,
                 QStringLiteral("Standard deviation\t") + figures.deviation,
                 QStringLiteral("Minimum\t") + figures.lowest,
                 QStringLiteral("Maximum\t") + figures.highest,
                 QStringLiteral("Peak-to-peak\t") + figures.peakToPeak,
                 QStringLiteral("Drift\t") + figures.drift};
    } else {
        lines = {QStringLiteral("Readings\t0")};
    }
    // Plain spaces for a spreadsheet.
    QString table = lines.join(u'\n') + u'\n';
    return table.replace(kNoBreakSpace, u' ').remove(kWordJoiner);
}
