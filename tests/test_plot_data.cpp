/*
 * Checks how the plot turns log entries into readings, columns, statistics, the stable sign, axis
 * ticks and texts, without drawing a plot. Helpers at the top build series and logs from short
 * lists, and slower or exact reference versions of the work (a plain scan per column, sums in
 * 128-bit integers) give the results to compare with. Log entries go through PlotReadings into a
 * ReadingSeries, which the tests then read by index, by column or by span. Times are offsets from
 * kSomeTime or counted from zero, and random weights come from fixed seeds, so a failure comes
 * back on the next run. Each test builds its own objects, so the tests can run alone or in any
 * order.
 */
#include "log/event_log.h"
#include "log/log_export.h"
#include "plot/axis_ticks.h"
#include "plot/column_readings.h"
#include "plot/plot_readings.h"
#include "plot/reading_series.h"
#include "plot/recording_readings.h"
#include "plot/stable_sign.h"
#include "plot/statistics_text.h"
#include "tests/support/recording_files.h"
#include "tests/support/time_zone_probe.h"

#include <QBuffer>
#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;

// One reading in a form that a braced list can spell out, the time in ms since the epoch as in
// kSomeTime. The tests keep these lists beside the series built from them, to know what was put
// in.
struct Timed {
    qint64 time;
    double weight;
};
using Series = QList<Timed>;
// Runs of readings of one weight: how many, and the weight.
using Runs = QList<std::pair<int, double>>;

// Appends in list order and does not sort. The lists given here are in time order, which the scan
// of columns and firstAtOrAfter count on.
ReadingSeries seriesOf(const Series& readings) {
    ReadingSeries series;
    for (const Timed& reading : readings)
        series.append(reading.time, reading.weight);
    return series;
}

// count readings every interval ms from kSomeTime, weights from weightOf(i).
template <class WeightOf> Series evenly(qsizetype count, qint64 interval, WeightOf weightOf) {
    Series readings;
    readings.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        readings.append({kSomeTime + i * interval, weightOf(i)});
    return readings;
}

// The columns as a scan of every reading finds them.
std::vector<ColumnReadings> scanColumns(const ReadingSeries& series, const TimeColumns& columns) {
    // These start as default columns; their bounds are set below, before isEmpty is first asked.
    std::vector<ColumnReadings> found(columns.count);
    // Stays at the series' size when no reading lies at or after the start of the view, so empty
    // columns then point past the last reading.
    qsizetype firstAfter = series.size();
    // Runs from the last reading to the first without stopping, so the index left in firstAfter is
    // the lowest one at or after the view's start.
    for (qsizetype i = series.size(); i-- > 0;)
        if (double(series.timeAt(i)) >= columns.columnStart(0))
            firstAfter = i;
    // Equal first and end make an empty column. A column that gets no reading keeps this position
    // unless the passes at the end move it.
    for (ColumnReadings& column : found)
        column.first = column.end = firstAfter;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const auto time = double(series.timeAt(i));
        // Both ends belong to the view: a reading exactly at columns.end is kept and goes into the
        // last column.
        if (time < columns.start || time > columns.end)
            continue;
        // The division gives a first guess. With ten columns from 0 to 100, time 37 gives column
        // 3; time 100 gives 10, which std::min brings back to the last column, 9.
        auto c =
            std::min(columns.count - 1, int(std::floor((time - columns.start) / columns.width())));
        // Rounding in the division can put a time near an edge one column off. columnStart has the
        // last word: these two loops move c until the time is at or after the column's start and
        // before the next column's.
        while (c > 0 && time < columns.columnStart(c))
            --c;
        while (c + 1 < columns.count && time >= columns.columnStart(c + 1))
            ++c;
        ColumnReadings& column = found[c];
        const double weight = series.weightAt(i);
        // The first reading sets both extremes. Taking the minimum and maximum with the column's
        // initial values instead would let those count as weights.
        if (column.isEmpty()) {
            column.first = i;
            column.lowest = column.highest = weight;
        }
        // One past the newest reading found. As times do not decrease, the readings of a column
        // follow one another, so first and end describe them completely.
        column.end = i + 1;
        column.lowest = std::min(column.lowest, weight);
        column.highest = std::max(column.highest, weight);
    }
    // An empty column lies where the readings after it begin.
    for (int c = columns.count - 1, next = -1; c >= 0; --c) {
        // next is the nearest column to the right that has readings. If column 0 holds readings 0
        // to 4 and column 3 starts at reading 5, columns 1 and 2 both become the empty range at 5.
        if (found[c].isEmpty() && next >= 0)
            found[c].first = found[c].end = found[next].first;
        if (!found[c].isEmpty())
            next = c;
    }
    // Empty columns after the last filled one have no next, so they take the end of the column
    // before, handed on from left to right. Empty columns at the front also match the test but
    // copy an equal position. With no reading in view at all, every column stays at firstAfter.
    for (int c = 0; c < columns.count; ++c)
        if (found[c].isEmpty() && c > 0 && found[c].first == firstAfter)
            found[c].first = found[c].end = found[c - 1].end;
    return found;
}

// Columns over a share of the series' time, from `from` (0 its first reading, 1 its last).
TimeColumns columnsOver(const Series& readings, double from, double share, int count) {
    // from and share may reach outside 0 to 1, which gives views that begin before the first
    // reading or end after the last.
    const auto first = double(readings.front().time);
    // At least 1 ms, so that readings at a single time still give columns a width above zero. One
    // reading with from -0.5 and share 1 gets a view from half a millisecond before it to half a
    // millisecond after.
    const double span = std::max(1.0, double(readings.back().time) - first);
    return {first + from * span, first + (from + share) * span, count};
}

// Entries the device sent, one every 100 ms, as the log keeps them; the entries at the
// indices in connects are the terminal's connect entries instead.
EventLogEntries logOf(const QStringList& entries, qint64 interval = 100,
                      const QList<qsizetype>& connects = {}) {
    EventLog log;
    for (qsizetype i = 0; i < entries.size(); ++i)
        log.append(entries[i], kSomeTime + i * interval,
                   connects.contains(i) ? EntryKind::Connect : EntryKind::Received);
    // The log itself ends with this function, so its callers rely on the snapshot holding the
    // entries on its own.
    return log.snapshot();
}

// What addEntries needs from call to call: the flag to cancel it, the counter it reports to and
// the readings it adds to. The atomics make this impossible to copy, so helpers take it by
// reference. Giving the same one to several calls continues its readings.
struct Taken {
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> done{0};
    PlotReadings readings;
};

// The second argument is the number of entries to have taken by the end of the call, not how many
// to add. A failed QVERIFY returns from this helper alone; the test that called it is marked as
// failed but runs on.
void takeAll(Taken& taken, const EventLogEntries& entries) {
    QVERIFY(taken.readings.addEntries(entries, entries.size(), taken.cancelled, taken.done));
}

// Reads the weights one by one through weightAt, so that a single QCOMPARE can hold the whole
// series against a list.
QList<double> weightsOf(const ReadingSeries& series) {
    QList<double> weights;
    for (qsizetype i = 0; i < series.size(); ++i)
        weights.append(series.weightAt(i));
    return weights;
}

// Indices of the readings that are not joined to the one before. The tests expect no break at
// index 0, although nothing comes before it.
QList<qsizetype> breaksOf(const ReadingSeries& series) {
    QList<qsizetype> breaks;
    for (qsizetype i = 0; i < series.size(); ++i)
        if (series.breaksBefore(i))
            breaks.append(i);
    return breaks;
}

// Whether two ways of taking readings in came to the same: weights, line breaks, times
// (every 997th) and connects.
void compareReadings(const PlotReadings& taken, const PlotReadings& expected) {
    // A failed QCOMPARE leaves only this helper, so callers with more to check look at
    // QTest::currentTestFailed afterwards.
    const ReadingSeries& series = taken.series();
    const ReadingSeries& all = expected.series();
    // The sizes come first: the loop over times below uses the expected series' indices in both
    // and would run past a shorter one.
    QCOMPARE(series.size(), all.size());
    QCOMPARE(weightsOf(series), weightsOf(all));
    QCOMPARE(breaksOf(series), breaksOf(all));
    for (qsizetype i = 0; i < all.size(); i += 997)
        QCOMPARE(series.timeAt(i), all.timeAt(i));
    QCOMPARE(taken.connects(), expected.connects());
}

// The statistics of readings (time ms, weight in hundredths) worked out exactly, in
// integers, and only then divided.
struct ExactStatistics {
    long double mean;
    // With n - 1 in the divisor, so it takes at least two readings.
    long double standardDeviation;
    // The slope of the least-squares line through the readings, in units of weight a minute.
    long double driftPerMinute;
};

// 128 bits hold the sums of squares of ten million times and weights exactly.
__extension__ using Wide = __int128;

// Takes the readings from first up to but not including end. There must be two or more and their
// times must differ, or the divisors below are zero.
ExactStatistics exactly(const std::vector<std::pair<qint64, qint64>>& readings, qsizetype first,
                        qsizetype end) {
    // Times count from the first reading, which leaves the slope as it is and keeps the sums
    // small. Ten million readings 100 ms apart give n * sumTT of about 3e31. With times since the
    // epoch it would be about 3e38, beyond the 1.7e38 that 128 signed bits hold.
    const qint64 origin = readings[first].first;
    // As wide as the sums, so that the products with n below are also formed in 128 bits.
    Wide n = end - first;
    Wide sumT = 0, sumW = 0, sumTT = 0, sumWW = 0, sumTW = 0;
    for (qsizetype i = first; i < end; ++i) {
        const Wide t = readings[i].first - origin;
        const Wide w = readings[i].second;
        sumT += t;
        sumW += w;
        sumTT += t * t;
        sumWW += w * w;
        sumTW += t * w;
    }
    // Applied to finished differences and products only: the subtractions, where digits would
    // cancel, are done in integers before anything is rounded.
    const auto wide = [](Wide v) {
        return (long double)v;
    };
    ExactStatistics exact;
    exact.mean = wide(sumW) / wide(n) / 100;
    // Weights 5 and 7 are 500 and 700 in hundredths: 2 * 740,000 - 1,200 * 1,200 is 40,000,
    // divided by 2 * 1 gives 20,000, and its root over 100 is 1.414.
    exact.standardDeviation = std::sqrt(wide(n * sumWW - sumW * sumW) / wide(n * (n - 1))) / 100;
    // The slope comes out in hundredths per ms. For 1.00 at 0 ms and 1.10 at 60,000 ms it is
    // 600,000 / 3,600,000,000; divided by 100 and times 60,000 that is 0.1 a minute.
    exact.driftPerMinute =
        wide(n * sumTW - sumT * sumW) / wide(n * sumTT - sumT * sumT) / 100 * 60'000;
    return exact;
}

// The statistics of 600 readings over 12 min 3.4 s near 12.3 g.
SpanStatistics someStatistics() {
    SpanStatistics statistics;
    statistics.count = 600;
    statistics.firstTime = kSomeTime;
    statistics.lastTime = kSomeTime + 723'400;
    // The mean and the deviation have more digits than the texts show, so the tests see them
    // rounded: with readings of one decimal, 12.3456 is expected as 12.346 and 0.0512 as 0.051.
    statistics.mean = 12.3456;
    statistics.standardDeviation = 0.0512;
    statistics.lowest = 12.2;
    statistics.highest = 12.5;
    // Four digits before the point, enough for a format with few significant digits to turn to an
    // exponent, which the line is not to do.
    statistics.driftPerMinute = 2183.4;
    return statistics;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first for its rows. Some slots share their name with the function they test and hide it inside
// the class, which is why those calls are written with a leading ::.
class TestPlotData : public QObject {
    Q_OBJECT

private slots:
    void columnsMatchAScanOfEveryReading_data() {
        QTest::addColumn<Series>("readings");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("count");
        // Weights from 100.0 to 101.2 in a fixed pattern that looks random, so neighbouring
        // columns get different extremes without a generator.
        const auto noisy = [](qsizetype i) {
            return 100 + double((i * 7919) % 13) / 10;
        };
        // Three full blocks and 17 readings of a fourth, so a view of the whole crosses three
        // block edges and ends in a block that is partly filled.
        const Series blockEdges =
            evenly(3 * ReadingSeries::kBlockSize + 17, 10, [&](qsizetype i) { return noisy(i); });
        Series oneSpike = evenly(2'000'000, 1, [](qsizetype i) { return double(i % 5); });
        // Reading 1,234,567 of two million lies at about 0.617 of the time, inside the zoomed row
        // below, which runs from 0.615 to 0.625.
        oneSpike[1'234'567].weight = 1e6;
        Series gaps = evenly(2000, 100, noisy);
        // Readings 500 to 1499 move an hour later and the rest 90 days, so the times still rise
        // but have two large gaps. The LL keeps 90 * 86,400,000 from overflowing an int.
        for (qsizetype i = 500; i < gaps.size(); ++i)
            gaps[i].time += i < 1500 ? 3'600'000 : 90 * 86'400'000LL;

        QTest::newRow("one reading") << Series{{kSomeTime, 5}} << -0.5 << 1.0 << 10;
        // Both readings fall in the same column, whose lowest weight is then -2 and highest 5, and
        // the time between first and last is zero.
        QTest::newRow("two at one time")
            << Series{{kSomeTime, 5}, {kSomeTime, -2}} << -0.5 << 1.0 << 10;
        QTest::newRow("large gaps, whole") << gaps << 0.0 << 1.0 << 1280;
        // A thousandth of 90 days is a little over two hours, which shows the first two groups of
        // readings with the one-hour gap between them.
        QTest::newRow("large gaps, zoomed in") << gaps << 0.0 << 0.001 << 1280;
        QTest::newRow("block edges, whole") << blockEdges << 0.0 << 1.0 << 1280;
        QTest::newRow("block edges, a 1 % zoom") << blockEdges << 0.33 << 0.01 << 1280;
        // Starts about 40 readings before the first block edge and covers about 80. With 333
        // columns for them, most columns are empty on both sides of the edge.
        QTest::newRow("block edges, across one edge")
            << blockEdges << (double(ReadingSeries::kBlockSize) - 40) / double(blockEdges.size())
            << 80.0 / double(blockEdges.size()) << 333;
        QTest::newRow("negative weights")
            << evenly(10'000, 100, [](qsizetype i) { return -50.0 - double(i % 17); }) << 0.0 << 1.0
            << 997;
        // The view starts a tenth of the time early and ends a tenth late, so there are empty
        // columns before the first reading, between readings and after the last.
        QTest::newRow("fewer readings than columns")
            << evenly(40, 100, noisy) << -0.1 << 1.2 << 1280;
        QTest::newRow("a spike of one among millions, whole") << oneSpike << 0.0 << 1.0 << 1280;
        QTest::newRow("a spike of one among millions, a 1 % zoom")
            << oneSpike << 0.615 << 0.01 << 1280;
        // Begins half a span after the last reading, so every column is empty and lies at the end
        // of the series.
        QTest::newRow("past the last reading") << evenly(100, 100, noisy) << 1.5 << 1.0 << 100;
    }

    // Each column holds exactly the readings whose times fall in it, with their lowest
    // and highest weight, at every zoom.
    void columnsMatchAScanOfEveryReading() {
        QFETCH(Series, readings);
        QFETCH(double, from);
        QFETCH(double, share);
        QFETCH(int, count);
        const ReadingSeries series = seriesOf(readings);
        const TimeColumns columns = columnsOver(readings, from, share, count);
        const std::vector<ColumnReadings> found = readingsPerColumn(series, columns);
        const std::vector<ColumnReadings> scanned = scanColumns(series, columns);
        // Checked before the loop, which indexes both results up to count.
        QCOMPARE(found.size(), scanned.size());
        for (int c = 0; c < count; ++c) {
            const QByteArray where = "column " + QByteArray::number(c);
            // The position is compared for empty columns too: each has to tell where in the series
            // it lies, not just that it holds nothing.
            QVERIFY2(found[c].first == scanned[c].first, where);
            QVERIFY2(found[c].end == scanned[c].end, where);
            // Only a column with readings has extremes to compare. They are compared with ==
            // because they are picked from the stored weights and not calculated.
            if (!found[c].isEmpty()) {
                QVERIFY2(found[c].lowest == scanned[c].lowest, where);
                QVERIFY2(found[c].highest == scanned[c].highest, where);
            }
        }
        // Makes sure that the rows about the spike have it in view, as two results that both
        // lacked it would agree with each other.
        if (QByteArray(QTest::currentDataTag()).startsWith("a spike")) {
            const auto spike = std::find_if(found.begin(), found.end(), [](const auto& column) {
                return !column.isEmpty() && column.highest == 1e6;
            });
            QVERIFY(spike != found.end());
        }
    }

    // Times come back as stored, also past 32 bits from their block's first.
    void seriesKeepsTimes() {
        Series readings = evenly(100, 1, [](qsizetype i) { return double(i); });
        // 60 days are 5,184,000,000 ms, more than the 4,294,967,295 that 32 unsigned bits hold.
        readings.append({kSomeTime + 60 * 86'400'000LL, -3.25});
        // A short step right after the long one, so times that follow a far jump are checked as
        // well.
        readings.append({kSomeTime + 60 * 86'400'000LL + 5, 7});
        const ReadingSeries series = seriesOf(readings);
        QCOMPARE(series.size(), readings.size());
        for (qsizetype i = 0; i < readings.size(); ++i)
            QCOMPARE(series.timeAt(i), readings[i].time);
        QCOMPARE(series.firstAtOrAfter(double(kSomeTime + 50)), 50);
        // Half a millisecond after reading 1 the answer is reading 2: the time asked for is not
        // cut down to a whole millisecond.
        QCOMPARE(series.firstAtOrAfter(double(kSomeTime + 1) + 0.5), 2);
        QCOMPARE(series.firstAtOrAfter(double(kSomeTime + 60 * 86'400'000LL)), 100);
        // Far outside what a qint64 holds, so the search has to cope with such a double as it is.
        // Past the end it gives the size, before the start 0.
        QCOMPARE(series.firstAtOrAfter(1e300), series.size());
        QCOMPARE(series.firstAtOrAfter(-1e300), 0);
    }

    void seriesKeepsEveryWeight_data() {
        QTest::addColumn<QList<double>>("weights");
        // Takes its list by value and adds count copies of one weight to that copy.
        const auto repeated = [](QList<double> weights, qsizetype count, double weight) {
            weights.insert(weights.size(), count, weight);
            return weights;
        };
        QTest::newRow("a step from zero within a group") << repeated({0, 0, 0}, 40, 1234.5678);
        QTest::newRow("noise near 10,000 after zero")
            << QList<double>{0, 10'000.01, 10'000.02, 9'999.99, 10'000, 10'000.03};
        QTest::newRow("near a billion") << repeated({0}, 20, 937'500'277.50437);
        // 0.1 + 0.2 is the next double above 0.3. Near a billion doubles lie about 1.2e-7 apart,
        // so the last two values are neighbours as well. Any rounding in storage would merge such
        // pairs.
        QTest::newRow("the last digit a double holds")
            << QList<double>{0.3, 0.1 + 0.2, 0.3, 1'000'000'000.0000001, 1'000'000'000.0000002};
        // Each weight up to 12.0625 needs one more decimal than the one before, so a scale chosen
        // from the first weights would not fit the later ones.
        QTest::newRow("decimals that grow within a group")
            << QList<double>{12, 12.5, 12.25, 12.125, 12.0625, -7.5, 12};
        QTest::newRow("steps beyond 32 bits")
            << QList<double>{0, 1e12 + 0.5, -1e12, 3e9, 0.001, 4e15, 1e17};
        // Has the largest and smallest magnitudes next to each other, and -0.0 before 0, which
        // compare equal and differ only in the sign bit.
        QTest::newRow("the ends of the doubles")
            << QList<double>{1,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             -0.0,
                             0,
                             1e-300};
        QList<double> random;
        // The seed is fixed, so the row holds the same weights on every run.
        std::mt19937_64 bits(711);
        // One and a half blocks, so the weights run across a block edge.
        while (random.size() < 3 * ReadingSeries::kBlockSize / 2) {
            // Taking random bits as a double spreads the weights over all exponents; a uniform
            // distribution would hardly give a small one.
            const double weight = std::bit_cast<double>(bits());
            // Bits that make an infinity or a NaN are passed over. Every third weight kept is
            // rounded to a whole number, to mix those with weights that use all their digits.
            if (std::isfinite(weight))
                random.append(random.size() % 3 == 0 ? std::round(weight) : weight);
        }
        QTest::newRow("any double") << random;
    }

    // Every weight comes back as it was appended, to its last bit and sign, and so do
    // the lowest and highest of any span.
    void seriesKeepsEveryWeight() {
        QFETCH(QList<double>, weights);
        ReadingSeries series;
        for (qsizetype i = 0; i < weights.size(); ++i)
            series.append(kSomeTime + i, weights[i]);
        // Compares the bits, since == would accept 0 for -0.0. The message prints 17 significant
        // digits, enough to tell any two doubles apart.
        for (qsizetype i = 0; i < weights.size(); ++i)
            QVERIFY2(std::bit_cast<quint64>(series.weightAt(i)) ==
                         std::bit_cast<quint64>(weights[i]),
                     qPrintable(QStringLiteral("%1: %2 for %3")
                                    .arg(i)
                                    .arg(series.weightAt(i), 0, 'g', 17)
                                    .arg(weights[i], 0, 'g', 17)));
        // Spans start at each of the first 40 readings and run to the end. The limit keeps the
        // work down, because each check scans the rest of the list.
        for (qsizetype first = 0; first < std::min<qsizetype>(weights.size(), 40); ++first) {
            const auto [lowest, highest] =
                std::minmax_element(weights.begin() + first, weights.end());
            // Pairs are compared with ==, so the extremes must be exact, but here either sign of
            // zero will do.
            QCOMPARE(series.weightRange(first, weights.size()), std::pair(*lowest, *highest));
        }
    }

    // The statistics of readings just after a step are theirs: a load of 937,500,277.50437
    // put on within a group of readings has that mean, lowest and highest.
    void statisticsAfterAStep() {
        ReadingSeries series;
        series.append(kSomeTime, 0);
        for (int i = 1; i < 16; ++i)
            series.append(kSomeTime + 100 * i, 937'500'277.50437);
        // Leaves out reading 0, the zero before the step, which is stored right beside the load.
        // If it were counted, the mean would drop by a sixteenth to about 879 million.
        const SpanStatistics statistics = series.statistics(1, 16);
        QCOMPARE(statistics.lowest, 937'500'277.50437);
        QCOMPARE(statistics.highest, 937'500'277.50437);
        // QCOMPARE lets doubles differ by one part in 1e12, which is about 0.001 at this weight.
        // The mean is therefore held to a millionth by hand.
        QVERIFY2(std::abs(statistics.mean - 937'500'277.50437) < 1e-6,
                 qPrintable(QString::number(statistics.mean, 'f', 6)));
        // All 15 weights are equal, so anything above rounding noise would come from the zero or
        // from cancellation.
        QVERIFY2(statistics.standardDeviation < 1e-6,
                 qPrintable(QString::number(statistics.standardDeviation)));
    }

    void statisticsMatchExactArithmetic_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qint64>("creepPerMinute");
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("end");
        constexpr qsizetype kMany = 10'000'000;
        QTest::newRow("ten million near 10,000, all")
            << kMany << qint64(0) << qsizetype(0) << kMany;
        QTest::newRow("ten million creeping, all") << kMany << qint64(10) << qsizetype(0) << kMany;
        QTest::newRow("ten million creeping, a span")
            << kMany << qint64(10) << qsizetype(12'345) << qsizetype(7'654'321);
        // Six readings, three on either side of the edge, so the figures have to be put together
        // from two blocks with very little in each.
        QTest::newRow("across a block edge")
            << qsizetype(200'000) << qint64(10) << ReadingSeries::kBlockSize - 3
            << ReadingSeries::kBlockSize + 3;
        // Starts and ends away from the ends of the series, with a weight that falls, so the drift
        // is negative.
        QTest::newRow("within one run")
            << qsizetype(5000) << qint64(-7) << qsizetype(1030) << qsizetype(2040);
        // The fewest readings that have both a standard deviation and a drift.
        QTest::newRow("two readings")
            << qsizetype(5000) << qint64(0) << qsizetype(7) << qsizetype(9);
    }

    // Mean, spread and drift agree with the same figures worked out exactly, although
    // the noise is a millionth of the weight: no digit of it is lost to cancellation.
    void statisticsMatchExactArithmetic() {
        QFETCH(qsizetype, count);
        QFETCH(qint64, creepPerMinute);
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, end);
        // Weights in hundredths: 10,000.00 with a noise of about 0.01 and a creep of
        // creepPerMinute hundredths a minute, a reading every 100 ms.
        std::mt19937 random(711);
        std::vector<std::pair<qint64, qint64>> readings(count);
        ReadingSeries series;
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 time = kSomeTime + 100 * i;
            // The noise is -2 to 2 hundredths; the cast to a signed type comes before the
            // subtraction, which would wrap around in the generator's unsigned one. With a creep
            // of 10 the last term is i / 60 in whole numbers, so the weight rises by a hundredth
            // every 60 readings.
            const qint64 hundredths =
                1'000'000 + qint64(random() % 5) - 2 + creepPerMinute * (100 * i) / 60'000;
            readings[i] = {time, hundredths};
            // The same weight goes to both sides: as whole hundredths to the exact sums and as the
            // nearest double to the series.
            series.append(time, double(hundredths) / 100);
        }
        const SpanStatistics found = series.statistics(first, end);
        const ExactStatistics exact = exactly(readings, first, end);
        QCOMPARE(found.count, end - first);
        QCOMPARE(found.firstTime, readings[first].first);
        QCOMPARE(found.lastTime, readings[end - 1].first);
        // Finds the extremes among the integers. Dividing them by 100 just as when they were
        // appended gives the same doubles.
        const auto [lowest, highest] =
            std::minmax_element(readings.begin() + first, readings.begin() + end,
                                [](const auto& a, const auto& b) { return a.second < b.second; });
        QCOMPARE(found.lowest, double(lowest->second) / 100);
        QCOMPARE(found.highest, double(highest->second) / 100);
        QVERIFY2(std::abs(found.mean - exact.mean) < 1e-9,
                 qPrintable(QString::number(double(found.mean - exact.mean))));
        // A relative error, so the span must hold at least two different weights: with an exact
        // deviation of zero this would divide by zero.
        QVERIFY2(std::abs(found.standardDeviation / exact.standardDeviation - 1) < 1e-7,
                 qPrintable(QString::number(found.standardDeviation, 'g', 17)));
        // The fixed 1e-9 is for rows without creep, where the drift is close to zero and a
        // relative tolerance alone would leave almost no room.
        QVERIFY2(std::abs(found.driftPerMinute - exact.driftPerMinute) <
                     1e-7 * std::abs(exact.driftPerMinute) + 1e-9,
                 qPrintable(QString::number(found.driftPerMinute, 'g', 17) + " against " +
                            QString::number(double(exact.driftPerMinute), 'g', 17)));
    }

    void statisticsOfOneReading() {
        const ReadingSeries series = seriesOf({{kSomeTime, 5}, {kSomeTime, 7}});
        // A span that starts at the second reading: its mean is 7, without the 5 stored at the
        // same time.
        const SpanStatistics one = series.statistics(1, 2);
        QCOMPARE(one.count, 1);
        QCOMPARE(one.mean, 7.0);
        // One reading has no spread and no slope. That is told as NaN, as a zero would read like a
        // perfectly steady load.
        QVERIFY(std::isnan(one.standardDeviation));
        QVERIFY(std::isnan(one.driftPerMinute));
        // Two readings at one time have a spread but no drift.
        const SpanStatistics two = series.statistics(0, 2);
        // 5 and 7 lie 1 either side of their mean, so the squares add up to 2, and dividing by n -
        // 1 = 1 leaves the root of 2.
        QCOMPARE(two.standardDeviation, std::sqrt(2.0));
        QVERIFY(std::isnan(two.driftPerMinute));
    }

    void stableSign_data() {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("settleTime");
        QTest::addColumn<bool>("stableBefore");
        // -1 stands for a sign that does not show again after the step.
        QTest::addColumn<qint64>("stableAgainAt");
        QTest::addColumn<StableSign::Settling>("settling");
        QTest::addColumn<qint64>("settleMs");
        // A step of 100 at 10 s that settles exponentially with a time constant of
        // 0.5 s: it lies within 0.4 of its end from 12.76 s on, which leaves room for
        // the noise of 0.1; so the readings from 12.8 s on make a settled window at 14.8 s.
        QTest::newRow("a step that settles")
            << qint64(100) << 100.0 << 0.5 << true << qint64(14'800) << StableSign::Settling::Took
            << qint64(2'700);
        // A single reading beyond the tolerance breaks it for two seconds.
        QTest::newRow("a step that needs no settling")
            << qint64(100) << 100.0 << 0.0 << true << qint64(12'000) << StableSign::Settling::AtOnce
            << qint64(0);
        // Readings a second apart put at most two within two seconds, fewer than the sign needs,
        // so it stays off even for a steady load.
        QTest::newRow("too few readings in two seconds")
            << qint64(1000) << 0.0 << 0.0 << false << qint64(-1) << StableSign::Settling::Unseen
            << qint64(0);
    }

    // The sign shows once the last two seconds lie within the tolerance, and then tells
    // how long the load took to settle since it broke the settled state before.
    void stableSign() {
        QFETCH(qint64, interval);
        QFETCH(double, step);
        QFETCH(double, settleTime);
        QFETCH(bool, stableBefore);
        QFETCH(qint64, stableAgainAt);
        QFETCH(StableSign::Settling, settling);
        QFETCH(qint64, settleMs);
        constexpr qint64 kStepAt = 10'000;
        std::mt19937 random(711);
        StableSign sign(0.5);
        bool wasStableBefore = false;
        // Keeps the first time after the step at which the sign shows; -1 until then.
        qint64 stableAt = -1;
        for (qint64 t = 0; t <= 30'000; t += interval) {
            // From -0.05 to 0.05 in hundredths, so the noise alone spans 0.1 of the tolerance of
            // 0.5.
            const double noise = double(random() % 11) / 100 - 0.05;
            const double since = double(t - kStepAt) / 1000;
            // With a settle time, exp(0) is 1 at the step itself, so the weight first moves at
            // 10.1 s. From there to the first settled reading at 12.8 s are the 2,700 ms of the
            // first row. With a settle time of 0 the whole step is there at 10 s.
            const double weight =
                12.3 + noise +
                (t < kStepAt ? 0
                             : step * (1 - (settleTime > 0 ? std::exp(-since / settleTime) : 0)));
            sign.add(t, weight);
            // The last reading before the step. The load has been steady from the start, so there
            // is no break yet to measure a settling from.
            if (t == kStepAt - interval) {
                wasStableBefore = sign.isStable();
                if (stableBefore)
                    QCOMPARE(sign.settling(), StableSign::Settling::Unseen);
            }
            // One reading after the step the old and the new weights share the window, so a sign
            // that was on must be off. The row that was not stable before has nothing to lose and
            // is let through.
            if (t == kStepAt + interval)
                QVERIFY(!stableBefore || !sign.isStable());
            // Looks only at the moment the sign comes back, when the settling it tells belongs to
            // this step.
            if (t > kStepAt && sign.isStable() && stableAt < 0) {
                stableAt = t;
                QCOMPARE(sign.settling(), settling);
                // A duration is compared only where the load took time to settle. The noise
                // decides which reading is the first settled one, so three readings of 100 ms
                // either way are allowed.
                if (settling == StableSign::Settling::Took)
                    QVERIFY2(std::abs(sign.settleMs() - settleMs) <= 300,
                             qPrintable(QString::number(sign.settleMs())));
            }
        }
        QCOMPARE(wasStableBefore, stableBefore);
        if (stableAgainAt < 0)
            QCOMPARE(stableAt, qint64(-1));
        else
            QVERIFY2(std::abs(stableAt - stableAgainAt) <= 300,
                     qPrintable(QString::number(stableAt)));
    }

    void settling_data() {
        // Runs of readings 100 ms apart: how many, and their weight.
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<StableSign::Settling>("settling");
        QTest::addColumn<qint64>("settleMs");
        // 9.8 g leaves the window at 5 s, half a second after 10.4 g broke the settled
        // state: the readings of the window from 3.1 s on, 10.4 g among them, are settled.
        QTest::newRow("a stray reading either side")
            << Runs{{30, 10}, {1, 9.8}, {14, 10}, {1, 10.4}, {40, 10}}
            << StableSign::Settling::AtOnce << qint64(0);
        // The first reading after the break is already at the new weight, so there is nothing in
        // between to count.
        QTest::newRow("a tare") << Runs{{30, 500}, {30, 0}} << StableSign::Settling::AtOnce
                                << qint64(0);
        // 250 at 3.0 s breaks the settled state and the readings from 3.1 s on are settled: 100
        // ms, counted from the reading that broke it to the first settled one.
        QTest::newRow("a step with a reading on the way")
            << Runs{{30, 0}, {1, 250}, {30, 500}} << StableSign::Settling::Took << qint64(100);
        // 400 at 3.0 s makes the break. 495 at 3.2 s is still 5 away from the end, so the settled
        // readings begin with 500 at 3.3 s, 300 ms later.
        QTest::newRow("a step in steps") << Runs{{30, 0}, {1, 400}, {1, 480}, {1, 495}, {30, 500}}
                                         << StableSign::Settling::Took << qint64(300);
        // The first step takes 300 ms and the second none. The expected answer is that of the last
        // step, so the 300 ms must not be carried over.
        QTest::newRow("a second step") << Runs{{30, 0}, {1, 250}, {2, 490}, {30, 500}, {30, 1000}}
                                       << StableSign::Settling::AtOnce << qint64(0);
        // The other way round: after a step that settled at once, the 250 at 6.0 s breaks the
        // state and 500 from 6.3 s on settles it, 300 ms later.
        QTest::newRow("a third step") << Runs{{30, 0}, {30, 1000}, {1, 250}, {2, 490}, {30, 500}}
                                      << StableSign::Settling::Took << qint64(300);
        // There was no settled state to break, so no settling was seen, which is not the same as
        // settling at once.
        QTest::newRow("settled from the start")
            << Runs{{30, 10}} << StableSign::Settling::Unseen << qint64(0);
    }

    // How the load came to settle is never a time before the break: a step that took no
    // reading settled at once, and each settled state says it of its own step.
    void settling() {
        QFETCH(Runs, runs);
        QFETCH(StableSign::Settling, settling);
        QFETCH(qint64, settleMs);
        StableSign sign(0.5);
        qint64 time = 0;
        // The time runs on from one run into the next. Each row ends with a run of at least 30
        // readings, 2.9 s, so the sign is on again when the loop is done.
        for (const auto& [count, weight] : runs)
            for (int i = 0; i < count; ++i, time += 100)
                sign.add(time, weight);
        QVERIFY(sign.isStable());
        QCOMPARE(sign.settling(), settling);
        // In the stray-reading row the window's first reading, at 3.1 s, is older than the break
        // at 4.5 s. The difference would be -1.4 s; 0 is expected.
        QCOMPARE(sign.settleMs(), settleMs);
    }

    void stableSignTolerance() {
        // Within the tolerance of each other, the highest less the lowest.
        StableSign sign(0.5);
        // 13.0 less 12.5 is exactly the tolerance and still counts as within it. Both are exact in
        // binary, so rounding does not blur the limit. All four readings have one time, which the
        // window takes as well.
        for (const double weight : {12.5, 13.0, 12.5, 12.8})
            sign.add(0, weight);
        QVERIFY(sign.isStable());
        // Now the highest less the lowest is 0.6, and this one reading turns the sign off.
        sign.add(1, 13.1);
        QVERIFY(!sign.isStable());
    }

    // Three readings within two seconds are enough; two are not.
    void stableSignWindow() {
        StableSign sign(0.5);
        sign.add(0, 12.5);
        sign.add(900, 12.5);
        QVERIFY(!sign.isStable());
        // The reading at 0 is 1999 ms back and still in the window, which makes three.
        sign.add(1999, 12.5);
        QVERIFY(sign.isStable());
        // The reading at 0 has left the window, but 900, 1999 and 2100 remain.
        sign.add(2100, 12.5);
        QVERIFY(sign.isStable());
        // 1999 is two seconds back: the window holds 2100 and 3999 alone.
        sign.add(3999, 12.5);
        QVERIFY(!sign.isStable());
    }

    // Every line with a number is a reading at its entry's time, in the unit of the
    // newest; the others are left out, and readings of another unit between break the line.
    void readingsInTheNewestUnit() {
        // Entry 1 holds three lines, of which two are weights with a number. Entry 3 is a weight
        // in another unit than the last one, and entry 2 is no weight at all.
        const EventLogEntries log = logOf({
            "Weight: 1.5 g\r\n",
            "Weight: 2 g\r\nWeight: 3.25 g\r\nWeight: x g\r\n",
            "Tare done\r\n",
            "Weight: 0.002 kg\r\n",
            "Weight: 4.0 g\r\n",
        });
        Taken taken;
        takeAll(taken, log);
        const ReadingSeries& series = taken.readings.series();
        QCOMPARE(taken.readings.unit(), QByteArray("g"));
        QCOMPARE(weightsOf(series), (QList<double>{1.5, 2, 3.25, 4}));
        // 2 and 3.25 came in one entry, so they share its time.
        QCOMPARE(series.timeAt(1), kSomeTime + 100);
        QCOMPARE(series.timeAt(2), kSomeTime + 100);
        QCOMPARE(series.timeAt(3), kSomeTime + 400);
        // The 0.002 kg was dropped between 3.25 and 4, so the line breaks before reading 3. The
        // "Tare done" and the line without a number break nothing by themselves.
        QCOMPARE(breaksOf(series), QList<qsizetype>{3});
        // The decimals of 4.0, although 3.25 before it has two: the most decimals seen do not
        // decide.
        QCOMPARE(taken.readings.decimals(), 1);

        // With kg the newest unit, the earlier weight in g is the one left out. Nothing is
        // converted.
        const EventLogEntries more = logOf({"Weight: 1.5 g\r\n", "Weight: 2 kg\r\n"});
        Taken kilograms;
        takeAll(kilograms, more);
        QCOMPARE(kilograms.readings.unit(), QByteArray("kg"));
        QCOMPARE(weightsOf(kilograms.readings.series()), QList<double>{2});
    }

    // The plot draws every reading the CSV writes with a number a double holds, and with
    // that number: long ones, ones beyond 1e30 and far below 1 among them.
    void plotDrawsWhatTheCsvWrites() {
        // 81 decimals, of which only the last is not zero. As a double this is exactly 100.
        const QString longWeight = QStringLiteral("100.") + QString(80, u'0') + u'1';
        const EventLogEntries log = logOf({
            "Weight: 12.5 g\r\n",
            "Weight: 1e35 g\r\nWeight: -2.5E31 g\r\n",
            "Weight: " + longWeight + " g\r\n",
            "Weight: 1e999 g\r\n",
            "Weight: 4.9e-324 g\r\n",
            "Weight: 5. g\r\n",
            "Weight: 12,25 g\r\n",
            "Weight: 0.30000000000000004 g\r\n",
        });
        QBuffer csv;
        QVERIFY(csv.open(QIODevice::WriteOnly));
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{false};
        QVERIFY(writeLog(csv, log, LogFileFormat::Csv, done, cancelled));
        QList<double> written;
        // Skips the heading and takes nine rows, one for each weight line in the log; the entry
        // with two lines gives two rows.
        for (const QByteArray& row : csv.data().split('\n').mid(1, 9)) {
            const QList<QByteArray> fields = row.split(',');
            // The row is split at its commas, so this holds for 12,25 only if the CSV writes that
            // weight without a comma of its own.
            QCOMPARE(fields[2], QByteArray("g"));
            // Sends the number from the CSV through the plot's own parsing, so that both sides are
            // compared as doubles.
            const double weight = plottedValue(readingIn("Weight: " + fields[1]));
            if (!std::isnan(weight))
                written.append(weight);
        }
        // Nine rows less 1e999, which is beyond the largest double and so has no value to plot.
        QCOMPARE(written.size(), 8);
        Taken taken;
        takeAll(taken, log);
        QCOMPARE(weightsOf(taken.readings.series()), written);
        QCOMPARE(written[1], 1e35);
        QCOMPARE(written[3], 100.0);
    }

    void noReadings() {
        // None of these gives a reading: a connect, a line without a number, one with nothing
        // after the colon and a number beyond the doubles. The last does name a unit, yet the unit
        // is expected to stay empty.
        const EventLogEntries log = logOf({"Connected to com port ttyUSB0", "Weight unknown\r\n",
                                           "Weight: \r\n", "Weight: 1e999 g\r\n"},
                                          100, {0});
        Taken taken;
        takeAll(taken, log);
        QVERIFY(taken.readings.series().isEmpty());
        QCOMPARE(taken.readings.unit(), QByteArray());
        // Entries count as taken whether or not they held a reading, so a later call would not go
        // over them again.
        QCOMPARE(taken.readings.entryCount(), 4);
        QCOMPARE(taken.readings.connects(), std::vector<qint64>{kSomeTime});
    }

    // The line breaks at a connect and across a gap far longer than the usual interval.
    void lineBreaks() {
        QStringList entries;
        for (int i = 0; i < 20; ++i)
            entries.append(QStringLiteral("Weight: %1 g\r\n").arg(i));
        // The connect becomes entry 10 but is no reading, so from there on a reading's index is
        // one less than its entry's.
        entries.insert(10, QStringLiteral("Connected to com port ttyUSB0"));
        EventLog log;
        // From entry 16 on the times are 5 s later, a gap of 5,100 ms where 100 is usual. Entry 16
        // is reading 15, the second break expected; the first is reading 10, right after the
        // connect.
        for (qsizetype i = 0; i < entries.size(); ++i)
            log.append(entries[i], kSomeTime + 100 * i + (i >= 16 ? 5000 : 0),
                       i == 10 ? EntryKind::Connect : EntryKind::Received);
        Taken taken;
        takeAll(taken, log);
        QCOMPARE(breaksOf(taken.readings.series()), (QList<qsizetype>{10, 15}));
        QCOMPARE(taken.readings.connects(), std::vector<qint64>{kSomeTime + 1000});
    }

    void gapBreaks_data() {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("breaks");
        // 1500 ms passes both limits here, as ten times the usual 100 ms is also one second.
        QTest::newRow("more than ten times the usual") << qint64(100) << qint64(1500) << true;
        QTest::newRow("less than ten times the usual") << qint64(100) << qint64(900) << false;
        // 500 ms is fifty times the usual interval but under a second: for fast readings the
        // second decides.
        QTest::newRow("ten times the usual, less than a second")
            << qint64(10) << qint64(500) << false;
        // Just 1 ms over the second, with the tenfold interval long passed.
        QTest::newRow("more than a second") << qint64(10) << qint64(1001) << true;
    }

    // A gap breaks the line when it is more than ten times the usual interval and more
    // than a second.
    void gapBreaks() {
        QFETCH(qint64, interval);
        QFETCH(qint64, gap);
        QFETCH(bool, breaks);
        EventLog log;
        // The later readings are moved by gap less interval, because one interval already lies
        // between readings 29 and 30. Their distance is then exactly gap.
        for (int i = 0; i < 40; ++i)
            log.append(QStringLiteral("Weight: 1 g"),
                       kSomeTime + interval * i + (i >= 30 ? gap - interval : 0));
        Taken taken;
        takeAll(taken, log);
        QCOMPARE(breaksOf(taken.readings.series()),
                 breaks ? QList<qsizetype>{30} : QList<qsizetype>{});
    }

    // A clock set back never puts a reading before the one before: it is taken as
    // received with it, the ones after keep their spacing, and the entries of a span of
    // plot times are found all the same.
    void clockSetBack() {
        EventLog log;
        // Set back by 500 ms, and later by 600 more.
        const qint64 times[] = {1000, 2000, 1500, 1600, 2600, 2000, 2100};
        for (const qint64 time : times)
            log.append(QStringLiteral("Weight: 1 g"), kSomeTime + time);
        Taken taken;
        takeAll(taken, log);
        const ReadingSeries& series = taken.readings.series();
        QList<qint64> plotTimes;
        for (qsizetype i = 0; i < series.size(); ++i)
            plotTimes.append(series.timeAt(i) - kSomeTime);
        QCOMPARE(plotTimes, (QList<qint64>{1000, 2000, 2000, 2100, 3100, 3100, 3200}));
        // Both steps back together, 500 and 600.
        QCOMPARE(taken.readings.clockSetBack(), 1100);
        using Span = std::pair<qsizetype, qsizetype>;
        // The span is given in plot times with both ends included; the answer is a range of entry
        // indices whose end is not. Entries 1 and 2 both lie at 2000 and entry 3 at 2100, hence 1
        // to 4.
        QCOMPARE(taken.readings.entriesBetween(log, kSomeTime + 2000, kSomeTime + 2100),
                 Span(1, 4));
        // Before the first entry the range is empty and lies at the start.
        QCOMPARE(taken.readings.entriesBetween(log, kSomeTime, kSomeTime + 999), Span(0, 0));
        QCOMPARE(taken.readings.entriesBetween(log, kSomeTime + 3100, kSomeTime + 3100),
                 Span(4, 6));
        QCOMPARE(taken.readings.entriesBetween(log, kSomeTime + 3101, kSomeTime + 9999),
                 Span(6, 7));
    }

    // Taken from a log that lets its entries go between batches, the readings are those of
    // the whole log taken at once; a clock set back before it let them go still holds for
    // the entries after, whose span is found among them.
    void entriesLetGo() {
        const qint64 times[] = {1000, 2000, 1500, 1600, 2600, 2000, 2100};
        // whole keeps all entries, while batch is emptied along the way. Both get the same entries
        // at the same times.
        EventLog whole;
        EventLog batch;
        Taken atOnce;
        Taken inBatches;
        for (qsizetype i = 0; i < std::ssize(times); ++i) {
            // Each weight is the entry's number, so a reading lost, doubled or out of order would
            // show.
            whole.append(QStringLiteral("Weight: %1 g").arg(i), kSomeTime + times[i]);
            batch.append(QStringLiteral("Weight: %1 g").arg(i), kSomeTime + times[i]);
            if (i == 2 || i == 4) {
                // The order matters: the entries are read, then the readings are told to count
                // from a fresh log, and only then is the log emptied. Entries cleared before
                // takeAll would be lost to the plot.
                takeAll(inBatches, batch);
                inBatches.readings.letEntriesGo();
                batch.clear();
            }
        }
        // The last two entries are still in batch. The clock's second step back falls between this
        // batch and the one before, so it is found only if the last time was remembered.
        takeAll(inBatches, batch);
        takeAll(atOnce, whole);
        const ReadingSeries& all = atOnce.readings.series();
        const ReadingSeries& batched = inBatches.readings.series();
        QCOMPARE(weightsOf(batched), weightsOf(all));
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(batched.timeAt(i), all.timeAt(i));
        QCOMPARE(inBatches.readings.clockSetBack(), 1100);
        // A plot time: the entry itself says 2100, and the 1100 of the clock is added.
        QCOMPARE(inBatches.readings.lastEntryTime(), kSomeTime + 3200);
        using Span = std::pair<qsizetype, qsizetype>;
        // The indices are those in what is left of the log, where the last two entries are now 0
        // and 1.
        QCOMPARE(inBatches.readings.entriesBetween(batch, kSomeTime + 3100, kSomeTime + 3200),
                 Span(0, 2));
        QCOMPARE(inBatches.readings.entriesBetween(batch, kSomeTime + 3101, kSomeTime + 9999),
                 Span(1, 2));
    }

    // Recordings read for the plot, a batch of lines at a time, give the readings the plot
    // finds in the log they read back into; a cancelled read gives none.
    void recordingReadings() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
        QByteArray bytes = logLine(kSomeTime, "Connected to com port COM3");
        for (qint64 i = 1; i <= 600'000; ++i) {
            const QByteArray text = i % 250'000 == 0 ? "Connected to com port COM4"
                                    : i % 1000 == 500
                                        ? "Weight: 3 kg"
                                        : "Weight: " + QByteArray::number(i % 97) + ".5 g";
            bytes += logLine(kSomeTime + 10 * i, text);
        }
        // Long after the last reading and no reading itself, so it shows that lastEntryTime
        // follows entries and not readings.
        bytes += logLine(kSomeTime + 9'000'000, "Tare done");
        QVERIFY(writeFile(path, bytes));
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{false};
        const RecordingReadings read = readRecordingReadings({path}, kConnectText, done, cancelled);
        QCOMPARE(read.read.outcome, RecordingsRead::Read);
        // Must hold before the readings are dereferenced below.
        QVERIFY(read.readings);
        // Progress is counted in KiB of the files, and at the end it has to come to their full
        // size.
        QCOMPARE(done.load(), recordingsKiB({path}));
        QCOMPARE(read.read.sizes, std::vector<qint64>{bytes.size()});

        const ReadBack back({path});
        Taken taken;
        takeAll(taken, *back.log);
        compareReadings(*read.readings, taken.readings);
        // compareReadings can return from itself only, so the test stops here once it has failed.
        if (QTest::currentTestFailed())
            return;
        // Two empty results would also be equal; this makes sure that there was something to
        // compare.
        QVERIFY(read.readings->series().size() > 590'000);
        QCOMPARE(read.readings->connects().size(), std::size_t(3));
        QCOMPARE(read.readings->unit(), QByteArray("g"));
        QCOMPARE(read.readings->lastEntryTime(), kSomeTime + 9'000'000);

        // Set before the read starts, so the result does not depend on timing.
        const std::atomic<bool> stop{true};
        const RecordingReadings stopped = readRecordingReadings({path}, kConnectText, done, stop);
        QCOMPARE(stopped.read.outcome, RecordingsRead::Cancelled);
        // A cancelled read hands out nothing, not the part it got to.
        QVERIFY(!stopped.readings);
    }

    // Parsed on several threads or one entry at a time, the readings are the same.
    void manyEntriesAtOnceOrOneByOne() {
        QStringList entries;
        QList<qsizetype> connects;
        // Six entries are connects, one in a thousand is in kg and the others carry two readings
        // each: entry 5 gives 5.5 and -5. That makes nearly 600,000 readings with breaks at many
        // places where the work may be divided.
        for (int i = 0; i < 300'000; ++i) {
            if (i % 50'000 == 7) {
                connects.append(i);
                entries.append(QStringLiteral("Connected to com port ttyUSB0"));
            } else if (i % 1000 == 3)
                entries.append(QStringLiteral("Weight: %1 kg\r\n").arg(i));
            else
                entries.append(QStringLiteral("Weight: %1.5 g\r\nWeight: -%1 g\r\n").arg(i % 97));
        }
        const EventLogEntries log = logOf(entries, 10, connects);
        Taken atOnce;
        takeAll(atOnce, log);
        // With the whole log taken, the counter stands at the number of entries, not of readings.
        QCOMPARE(atOnce.done.load(), log.size());
        Taken oneByOne;
        // i is how far to have got, so each call takes a single new entry and must join it to the
        // state the earlier calls left.
        for (qsizetype i = 1; i <= log.size(); ++i)
            QVERIFY(oneByOne.readings.addEntries(log, i, oneByOne.cancelled, oneByOne.done));
        compareReadings(oneByOne.readings, atOnce.readings);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(atOnce.readings.series().size() > 500'000);

        Taken cancelled;
        // Set before the call, which then has to report false although the entries are there to
        // take.
        cancelled.cancelled = true;
        QVERIFY(
            !cancelled.readings.addEntries(log, log.size(), cancelled.cancelled, cancelled.done));
    }

    void durations_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliseconds") << qint64(850) << QStringLiteral("850 ms");
        // Just below the minute: the one decimal must not round it up to 60 s.
        QTest::newRow("seconds") << qint64(59'949) << QStringLiteral("59.9 s");
        // From a minute on, two units are shown and the rest is dropped: the 400 ms here, the
        // smaller units in the rows after.
        QTest::newRow("minutes") << qint64(723'400) << QStringLiteral("12 min 3 s");
        QTest::newRow("hours") << qint64(7'500'000) << QStringLiteral("2 h 5 min");
        QTest::newRow("days") << qint64(3 * 86'400'000LL + 4 * 3'600'000)
                              << QStringLiteral("3 d 4 h");
    }

    void durations() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(durationText(ms), text);
    }

    // The line breaks only between its figures, each of which keeps its unit; a drift
    // reads without an exponent.
    void statisticsLine() {
        const SpanStatistics statistics = someStatistics();
        const QString line = ::statisticsLine(QStringLiteral("Shown"), statistics, {"g", 1});
        // Splits at the separators, whose spaces are ordinary ones: the places where the line may
        // break.
        const QStringList figures = line.split(QStringLiteral(" · "));
        // Within a figure stand no-break spaces, U+00A0, and word joiners, U+2060, which look like
        // a space and like nothing. They are turned into plain text here so that the expected line
        // can be read.
        QCOMPARE(QString(line).replace(QChar(0x00a0), u' ').remove(QChar(0x2060)),
                 QStringLiteral("Shown: 600 readings in 12 min 3 s · mean 12.346 g · sd 0.051 g "
                                "· min 12.2 g · max 12.5 g · p-p 0.3 g · drift +2183 g/min"));
        // The first part has the label and the count in words and may break. From the mean on, an
        // ordinary space would let a unit part from its number.
        for (const QString& figure : figures.mid(1))
            QVERIFY2(!figure.contains(u' '), qPrintable(figure));
    }

    void readingsCounted_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("start");
        QTest::newRow("one") << qsizetype(1) << QStringLiteral("Shown: 1 reading in 0 ms · ");
        QTest::newRow("two") << qsizetype(2) << QStringLiteral("Shown: 2 readings in 100 ms · ");
        QTest::newRow("eleven") << qsizetype(11)
                                << QStringLiteral("Shown: 11 readings in 1.0 s · ");
    }

    // The line counts its readings in words that agree with the number.
    void readingsCounted() {
        QFETCH(qsizetype, count);
        QFETCH(QString, start);
        SpanStatistics statistics = someStatistics();
        statistics.count = count;
        // 100 ms between readings gives one interval fewer than readings: eleven last 1000 ms and
        // one lasts 0 ms.
        statistics.lastTime = statistics.firstTime + 100 * (count - 1);
        const QString line = ::statisticsLine(QStringLiteral("Shown"), statistics, {"g", 1});
        QVERIFY2(QString(line).replace(QChar(0x00a0), u' ').startsWith(start), qPrintable(line));
    }

    // Copied for a spreadsheet, every figure is a number in a cell of its own, its unit
    // in its name; a figure there is none of leaves its cell empty.
    void statisticsTable() {
        SpanStatistics statistics = someStatistics();
        // Formats the expected times on the local clock too, so the test holds in whatever zone it
        // runs.
        const auto time = [](qint64 at) {
            return QDateTime::fromMSecsSinceEpoch(at).toString(
                QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        };
        const QString table = ::statisticsTable(statistics, {"g", 1}, 0);
        QCOMPARE(table, QStringLiteral("From\t%1\nTo\t%2\nReadings\t600\nDuration (s)\t723.400\n"
                                       "Mean (g)\t12.346\nStandard deviation (g)\t0.051\n"
                                       "Minimum (g)\t12.2\nMaximum (g)\t12.5\n"
                                       "Peak-to-peak (g)\t0.3\nDrift (g/min)\t2183\n")
                            .arg(time(kSomeTime), time(kSomeTime + 723'400)));
        // Leaves out the first two rows, which are times. What follows the tab in the others must
        // parse as a number, so a unit or a sign a spreadsheet cannot read would fail.
        for (const QString& line : table.split(u'\n', Qt::SkipEmptyParts).mid(2)) {
            bool number = false;
            line.section(u'\t', 1).toDouble(&number);
            QVERIFY2(number, qPrintable(line));
        }

        // Turns the figures into those of a single reading, whose NaN deviation and drift have to
        // give empty cells and not the text nan.
        statistics.count = 1;
        statistics.lastTime = kSomeTime;
        statistics.standardDeviation = std::numeric_limits<double>::quiet_NaN();
        statistics.driftPerMinute = std::numeric_limits<double>::quiet_NaN();
        // The spread of readings from the lowest double to the highest is beyond them.
        statistics.lowest = -std::numeric_limits<double>::max();
        statistics.highest = std::numeric_limits<double>::max();
        // Without a unit the names lose their brackets, except for the drift, which is still per
        // minute.
        const QString one = ::statisticsTable(statistics, {{}, 1}, 0);
        QVERIFY2(one.contains(
                     QStringLiteral("\nStandard deviation\t\nMinimum\t-1.7976931348623157e+308\n")),
                 qPrintable(one));
        // The highest less the lowest overflows to infinity here, and the cell is left empty as
        // for a NaN.
        QVERIFY2(one.contains(QStringLiteral("\nPeak-to-peak\t\n")), qPrintable(one));
        QVERIFY2(one.endsWith(QStringLiteral("\nDrift (/min)\t\n")), qPrintable(one));
    }

    void weightNumbers_data() {
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("as written") << 1234.5678 << 4 << QStringLiteral("1234.5678");
        QTest::newRow("trailing zeros") << 12.5 << 2 << QStringLiteral("12.50");
        QTest::newRow("negative") << -3.25 << 2 << QStringLiteral("-3.25");
        QTest::newRow("small") << 0.0025 << 5 << QStringLiteral("0.00250");
        QTest::newRow("the last digits a double holds")
            << 0.1 + 0.2 << 17 << QStringLiteral("0.30000000000000004");
        QTest::newRow("near a billion")
            << 937'500'277.50437 << 7 << QStringLiteral("937500277.5043700");
        // The digits stop at 17 significant ones, here 16 after the point, however many decimals
        // are asked for.
        QTest::newRow("more decimals than a double holds")
            << 1.0 << 81 << QStringLiteral("1.0000000000000000");
        // Twenty digits before the point are more than a double can tell, so the number changes to
        // an exponent with 17 significant digits.
        QTest::newRow("more digits than a double holds")
            << 12'345'678'901'234'567'890.0 << 0 << QStringLiteral("1.2345678901234567e+19");
        QTest::newRow("the largest") << 1e308 << 0 << QStringLiteral("1e+308");
        // 325 decimals would make a very long text of mostly zeros; the exponent keeps it to six
        // characters.
        QTest::newRow("the smallest")
            << std::numeric_limits<double>::denorm_min() << 325 << QStringLiteral("5e-324");
        QTest::newRow("zero") << 0.0 << 1 << QStringLiteral("0.0");
        QTest::newRow("no finite number")
            << -std::numeric_limits<double>::infinity() << 1 << QStringLiteral("-inf");
    }

    // A weight as the plot tells it: with the reading's decimals, as far as a double
    // holds digits, and in a few characters whatever it is.
    void weightNumbers() {
        QFETCH(double, weight);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(weightNumber(weight, decimals), text);
    }

    void weightTicks_data() {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("leastStep");
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<int>("decimals");
        // The least step of 0.15 goes up to the round 0.2. The multiples of 0.2 from 11.93 to
        // 12.71 start at 12 and end at 12.6, as 12.8 is already outside.
        QTest::newRow("grams") << 11.93 << 12.71 << 0.15 << QList<double>{12, 12.2, 12.4, 12.6}
                               << 1;
        // 40 goes up to 50. -150 lies below the lowest end and 50 above the highest, which leaves
        // three ticks.
        QTest::newRow("negative") << -130.0 << 20.0 << 40.0 << QList<double>{-100, -50, 0} << 0;
        QTest::newRow("noise near 10,000")
            << 9999.985 << 10000.021 << 0.009 << QList<double>{9999.99, 10000, 10000.01, 10000.02}
            << 2;
    }

    void weightTicks() {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, leastStep);
        QFETCH(QList<double>, ticks);
        QFETCH(int, decimals);
        const WeightTicks found = ::weightTicks(lowest, highest, leastStep);
        QCOMPARE(found.weights.size(), std::size_t(ticks.size()));
        // Multiples of a step such as 0.2 carry rounding errors, so the ticks are compared with a
        // small tolerance.
        for (qsizetype i = 0; i < ticks.size(); ++i)
            QVERIFY(std::abs(found.weights[i] - ticks[i]) < 1e-9);
        QCOMPARE(found.decimals, decimals);
    }

    void weightAxisAtAnyReadings_data() {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<int>("decimals");
        constexpr double kLargest = std::numeric_limits<double>::max();
        constexpr double kSmallest = std::numeric_limits<double>::denorm_min();
        // Two neighbouring doubles: the axis has to widen beyond them to find room for ticks whose
        // labels differ.
        QTest::newRow("one unit in the last place at 0.3") << 0.3 << 0.1 + 0.2 << 17;
        QTest::newRow("one unit in the last place at a billion")
            << 1'000'000'000.0000001 << 1'000'000'000.0000002 << 7;
        // One weight for both ends, where the axis has no span of its own to go by.
        QTest::newRow("a flat line at a billion") << 1e9 << 1e9 << 7;
        QTest::newRow("a flat line at zero, many decimals") << 0.0 << 0.0 << 400;
        // The distance between these ends is beyond the largest double, so any plain highest less
        // lowest on the way becomes infinite.
        QTest::newRow("the largest either side") << -kLargest << kLargest << 0;
        QTest::newRow("the largest, flat") << kLargest << kLargest << 0;
        QTest::newRow("1e308 and next to it") << 1e308 << std::nextafter(1e308, INFINITY) << 0;
        QTest::newRow("the smallest and zero") << 0.0 << kSmallest << 1;
        QTest::newRow("the smallest, flat") << kSmallest << kSmallest << 325;
        QTest::newRow("the smallest either side") << -kSmallest << kSmallest << 325;
        QTest::newRow("grams") << 11.9 << 12.7 << 1;
    }

    // Whatever the readings, the weight axis spans them with room to read, and its ticks
    // are few, apart and labelled in a few characters each.
    void weightAxisAtAnyReadings() {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(int, decimals);
        const auto [low, high] = weightAxisEnds(lowest, highest, decimals);
        QVERIFY(std::isfinite(low) && std::isfinite(high));
        // The strict low < high matters for the flat rows, where the readings alone would give an
        // axis of no height.
        QVERIFY2(low <= lowest && highest <= high && low < high,
                 qPrintable(QStringLiteral("%1 to %2").arg(low, 0, 'g', 17).arg(high, 0, 'g', 17)));
        // As the plot asks for them, a tick at least 40 of 300 pixels apart.
        const WeightTicks ticks = ::weightTicks(low, high, (high / 2 - low / 2) * (2.0 * 40 / 300));
        // Ticks 40 of 300 pixels apart fit in 7.5 intervals, so there are eight or so, and fewer
        // than two would give no scale.
        QVERIFY2(ticks.weights.size() >= 2 && ticks.weights.size() <= 9,
                 qPrintable(QString::number(ticks.weights.size())));
        QStringList labels;
        for (const double weight : ticks.weights) {
            QVERIFY(weight >= low && weight <= high);
            labels.append(weightTickLabel(ticks, weight));
            // 24 characters are just enough for the longest double in 17 digits,
            // -1.7976931348623157e+308.
            QVERIFY2(labels.back().size() <= 24, qPrintable(labels.back()));
            // A tick a rounding error below zero must read as 0 and not as -0.
            QVERIFY2(!labels.back().startsWith(u'-') || labels.back().toDouble() != 0,
                     qPrintable(labels.back()));
        }
        // A set drops repeats, so equal sizes mean that no two ticks share a label.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    }

    void weightTicksAtAnyEnds_data() {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("leastStep");
        QTest::addColumn<int>("mostTicks");
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("not a number") << kNaN << 1.0 << 0.1 << 0;
        QTest::newRow("no end") << -kInfinity << kInfinity << 1.0 << 0;
        QTest::newRow("no least step") << 0.0 << 1.0 << kNaN << 0;
        QTest::newRow("an endless step") << 0.0 << 1.0 << kInfinity << 0;
        // No multiple of so small a step can be told from the next at 0.3, so counting by it could
        // go on without moving. At most one tick is allowed.
        QTest::newRow("a step finer than the doubles") << 0.3 << 0.1 + 0.2 << 1e-30 << 1;
        // Taken literally this would be 1e30 ticks; the limit keeps it from filling the memory.
        QTest::newRow("a step far finer than the span") << 0.0 << 1.0 << 1e-30 << 101;
        QTest::newRow("denormal ends") << 0.0 << 100 * std::numeric_limits<double>::denorm_min()
                                       << std::numeric_limits<double>::denorm_min() << 101;
    }

    // Ends or steps that make no axis give a bounded number of ticks, or none.
    void weightTicksAtAnyEnds() {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, leastStep);
        QFETCH(int, mostTicks);
        const WeightTicks ticks = ::weightTicks(lowest, highest, leastStep);
        // An upper limit only: fewer ticks, or none, are fine for such input.
        QVERIFY2(ticks.weights.size() <= std::size_t(mostTicks),
                 qPrintable(QString::number(ticks.weights.size())));
        for (const double weight : ticks.weights)
            QVERIFY2(weightTickLabel(ticks, weight).size() <= 24,
                     qPrintable(weightTickLabel(ticks, weight)));
    }

    void timeTicks_data() {
        QTest::addColumn<double>("leastStep");
        QTest::addColumn<qint64>("step");
        // The local time's last characters that each label must have, a sign that the tick is on a
        // round time.
        QTest::addColumn<QString>("labelEnd");
        QTest::newRow("milliseconds") << 30.0 << qint64(50) << QStringLiteral("0");
        QTest::newRow("seconds") << 7000.0 << qint64(10'000) << QStringLiteral("0");
        QTest::newRow("minutes") << 200'000.0 << qint64(300'000) << QStringLiteral(":00");
    }

    // Round steps on the local clock, labelled with the local time.
    void timeTicks() {
        QFETCH(double, leastStep);
        QFETCH(qint64, step);
        QFETCH(QString, labelEnd);
        const auto from = double(kSomeTime);
        // Covers the same 20 steps that the ticks are asked for.
        const LocalClock clock(kSomeTime, kSomeTime + 20 * step);
        const TimeTicks found = ::timeTicks(clock, from, from + 20 * double(step), leastStep);
        QCOMPARE(found.stepMs, step);
        // The view seldom starts on a round time, so the first tick may come up to a step later;
        // 20 steps then hold about 20 ticks.
        QVERIFY(found.times.size() >= 19);
        for (std::size_t i = 0; i < found.times.size(); ++i) {
            QVERIFY(double(found.times[i]) >= from);
            if (i > 0)
                QCOMPARE(found.times[i] - found.times[i - 1], step);
            const QString label = timeLabel(clock, found.times[i], step);
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(found.times[i]);
            // Milliseconds appear only when the step is under a second. Qt's own local time is the
            // reference, so the labels are right in any zone.
            QCOMPARE(label, local.toString(step < 1000 ? QStringLiteral("HH:mm:ss.zzz")
                                                       : QStringLiteral("HH:mm:ss")));
            QVERIFY2(label.endsWith(labelEnd), qPrintable(label));
            QCOMPARE(label.size(), step < 1000 ? 12 : 8);
            // Round on the local clock, counted from local midnight, and not on UTC: the two
            // differ for steps longer than a zone's odd minutes.
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(found.times[i]).time().msecsSinceStartOfDay() %
                         step,
                     0);
        }
        // One minute before local midnight; the clock covers two minutes, so the day changes in
        // the middle of its span.
        const qint64 evening = QDateTime(QDate(2026, 12, 22), QTime(23, 59)).toMSecsSinceEpoch();
        const LocalClock aroundMidnight(evening, evening + 120'000);
        QCOMPARE(aroundMidnight.dayOf(evening + 120'000), aroundMidnight.dayOf(evening) + 1);
        QCOMPARE(dateLabel(aroundMidnight, evening), QStringLiteral("2026-12-22"));
        QCOMPARE(dateLabel(aroundMidnight, evening + 120'000), QStringLiteral("2026-12-23"));
    }

#ifdef PLOT_CLOCK_PROBE
    // Built only where PLOT_CLOCK_PROBE names the program to run. It needs zones other than the
    // one this process has.
    void localClocks_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("change");
        // Summer time begins at 01:00 UTC in Berlin; at 02:00 local time in Sydney, 3:00
        // in Lord Howe, where the clock moves half an hour.
        QTest::newRow("Berlin")
            << QByteArray("Europe/Berlin")
            << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        // 16:00 UTC on 3 October is 02:00 on the 4th in Sydney, ten hours ahead before the change.
        QTest::newRow("Sydney")
            << QByteArray("Australia/Sydney")
            << QDateTime(QDate(2026, 10, 3), QTime(16, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("Lord Howe")
            << QByteArray("Australia/Lord_Howe")
            << QDateTime(QDate(2026, 10, 3), QTime(15, 30), Qt::UTC).toMSecsSinceEpoch();
    }

    // Span after span, as the plot follows and pans, the clocks read each end as the zone
    // does: within a minute and across the change of summer time, forward and back.
    void localClocks() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, change);
        // The first two spans overlap by 55 s of a minute, as when the plot follows. The next ones
        // come up to the change, cross it and pass it, the sixth steps back before it, and the
        // last has an hour on either side. The order matters: anything kept from one span must not
        // spoil the next.
        const std::vector<std::pair<qint64, qint64>> spans{
            {change - 130'000, change - 70'000},      {change - 125'000, change - 65'000},
            {change - 61'000, change - 1'000},        {change - 59'000, change + 1'000},
            {change + 5'000, change + 65'000},        {change - 65'000, change - 5'000},
            {change - 3'600'000, change + 3'600'000},
        };
        QStringList arguments;
        for (const auto& [from, to] : spans)
            arguments.append(QStringLiteral("%1,%2").arg(from).arg(to));
        // All spans go along in one call, so they are read one after the other, and one line is
        // expected back for each.
        const QList<QByteArray> lines =
            linesInTimeZone(QStringLiteral(PLOT_CLOCK_PROBE), zone, arguments);
        // Checked first, because the loop takes a line for every span.
        QCOMPARE(lines.size(), qsizetype(spans.size()));
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        // The time shifted by the zone's offset at that very moment. In Berlin the ends of the
        // span from 59 s before the change to 1 s after lie a minute apart, but read an hour and a
        // minute apart. One offset for a whole span would get an end wrong.
        const auto local = [&](qint64 time) {
            return time +
                   qint64(timeZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC))) *
                       1000;
        };
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto [from, to] = spans[i];
            QCOMPARE(lines[qsizetype(i)],
                     QByteArray::number(local(from)) + ' ' + QByteArray::number(local(to)));
        }
    }
#endif
};

// Gives the tests an application object without a window system, so they run where there is no
// display. The moc file is included after it because the class with Q_OBJECT is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestPlotData)
#include "test_plot_data.moc"
