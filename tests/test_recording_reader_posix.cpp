// How recordings read back where the local clock changes: each in a time zone set through
// TZ, in a process of its own.

#include "log/recording_line.h"
#include "tests/support/time_zone_probe.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

constexpr qint64 kMinute = 60'000;
const QByteArray kBerlin("CET-1CEST,M3.5.0,M10.5.0/3");

qint64 utc(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

// Times every ten minutes from an hour before the given one to an hour after it.
QList<qint64> aroundHour(qint64 hour) {
    QList<qint64> times;
    for (qint64 time = hour - 60 * kMinute; time <= hour + 60 * kMinute; time += 10 * kMinute)
        times.append(time);
    return times;
}

// The times as the log writes them in the zone.
QList<QByteArray> localTimes(const QByteArray& zone, const QList<qint64>& times) {
    QStringList arguments;
    for (qint64 time : times)
        arguments.append(QString::number(time));
    return linesInTimeZone(QStringLiteral(LOCAL_TIME_PROBE), zone, arguments);
}

} // namespace

class TestRecordingReaderPosix : public QObject {
    Q_OBJECT

private slots:
    void localTimesReadBack_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QByteArrayList>("linesAfter");
        QTest::addColumn<QList<qint64>>("read");
        QTest::addColumn<QByteArrayList>("unread");
        const QList<qint64> autumn = aroundHour(utc(2026, 10, 25, 1, 0));
        const QList<qint64> spring = aroundHour(utc(2026, 3, 29, 1, 0));
        QTest::newRow("the hour repeated at the end of summer time")
            << kBerlin << autumn << QByteArrayList{} << autumn << QByteArrayList{};
        QTest::newRow("the hour skipped at the start of summer time")
            << kBerlin << spring << QByteArrayList{} << spring << QByteArrayList{};
        QTest::newRow("a time in the skipped hour")
            << kBerlin << spring.first(3) << QByteArrayList{"2026-03-29T02:30:00.000"}
            << spring.first(3)
            << QByteArrayList{"unread 5 " + QByteArray::number(int(UnreadReason::NoSuchTime))};
        const QList<qint64> setBack{spring[0], spring[0] + 10'000, spring[0] - 50'000,
                                    spring[0] + 20'000};
        QTest::newRow("the clock set back")
            << kBerlin << setBack << QByteArrayList{}
            << QList<qint64>{setBack[0], setBack[1], setBack[3]}
            << QByteArrayList{"unread 4 " + QByteArray::number(int(UnreadReason::OutOfOrder))};
        QTest::newRow("half an hour off")
            << QByteArray("IST-5:30") << autumn << QByteArrayList{} << autumn << QByteArrayList{};
        QTest::newRow("seconds off") << QByteArray("LMT-0:17:30") << autumn << QByteArrayList{}
                                     << autumn << QByteArrayList{};
    }

    // A recording made in the zone reads back at the times it was written at, however the
    // clock changed meanwhile; a time that goes back, or that the clock never showed, is
    // left out.
    void localTimesReadBack() {
        QFETCH(QByteArray, zone);
        QFETCH(QList<qint64>, times);
        QFETCH(QByteArrayList, linesAfter);
        QFETCH(QList<qint64>, read);
        QFETCH(QByteArrayList, unread);
        QByteArray bytes = "2026-01-01T00:00:00.000\tConnected to com port COM3\n";
        const QList<QByteArray> texts = localTimes(zone, times);
        QCOMPARE(texts.size(), times.size());
        for (const QByteArray& time : texts + linesAfter)
            bytes += time + "\tWeight: 1 g\n";
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("file.log")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QByteArrayList expected;
        for (qint64 time : read)
            expected.append(QByteArray::number(time));
        QCOMPARE(linesInTimeZone(QStringLiteral(RECORDING_TIME_PROBE), zone, {file.fileName()}),
                 expected + unread);
    }
};

QTEST_GUILESS_MAIN(TestRecordingReaderPosix)
#include "test_recording_reader_posix.moc"
