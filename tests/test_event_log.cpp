/*
 * Exercises the store of log entries: text, time, kind and port go in through append or appendUtf8
 * and must come back unchanged by row number, from the log itself or from a snapshot. Several
 * tests go to 70,000 entries or more, because the blocks of 65,536 entries have their first edge
 * below that. Each test builds its own logs, so the slots share only the constants and can run in
 * any order.
 */
#include "log/event_log.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;

// The order matters: the search table's expected rows count from this list, such as 3 for Tare
// done, the first entry to begin with tare in either case.
const QStringList kEntries{"Connected to com port ttyUSB0", "Weight: 1 g", "weighing", "Tare done",
                           "tare again"};

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT

private slots:
    // Entries come back exactly as stored, with their times, across the log's block
    // boundaries.
    void storeKeepsEntriesExactly() {
        EventLog store;
        const QString crlf = QStringLiteral("Weight: 1.0 g\r\n");
        const QString wide = QString(300'000, QChar(0x00e9)); // 600,000 UTF-8 bytes
        const QString unicode = QStringLiteral("Вес: 5 г \U0001F600");
        const QStringList kinds{crlf, wide, unicode, QString()};
        // Twelve entries take each kind three times, so the wide one alone brings 1.8 million
        // bytes of UTF-8.
        for (int i = 0; i < 12; ++i)
            QVERIFY(store.append(kinds[i % 4], kSomeTime + i));
        QCOMPARE(store.size(), 12);
        // One buffer serves all the calls, so text left over from an earlier entry would show up
        // in the comparison, above all at the empty entries.
        QByteArray scratch;
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(store.at(i), kinds[i % 4]);
            QCOMPARE(store.utf8(i, scratch), kinds[i % 4].toUtf8());
            QCOMPARE(store.receivedAt(i), kSomeTime + i);
        }
        store.clear();
        QCOMPARE(store.size(), 0);
        QVERIFY(store.append(QStringLiteral("again"), kSomeTime));
        QCOMPARE(store.at(0), QStringLiteral("again"));
    }

    void storeKeepsEveryTime_data() {
        QTest::addColumn<QList<qint64>>("steps");
        const qint64 day = 24 * 3600 * 1000LL;
        QTest::newRow("a reading every 100 ms") << QList<qint64>{100, 100, 100};
        // 30 days are 2,592,000,000 ms, more than a signed 32-bit number holds, so steps like
        // these do not fit in one.
        QTest::newRow("a quiet month") << QList<qint64>{30 * day, 1, 40 * day};
        // Each round of three steps goes back almost 30 days, so after about 2,080 entries the
        // times fall before 1970 and turn negative.
        QTest::newRow("clock set back a month") << QList<qint64>{5, -30 * day, 5};
        QTest::newRow("clock set back a little") << QList<qint64>{5, -2000, 5};
        // The entries take turns between time 0 and kSomeTime.
        QTest::newRow("from the epoch to today") << QList<qint64>{-kSomeTime, kSomeTime};
    }

    // Each entry keeps its own time, near or far from the others, in every block.
    void storeKeepsEveryTime() {
        QFETCH(QList<qint64>, steps);
        EventLog store;
        QList<qint64> times;
        qint64 time = kSomeTime;
        // Past a block of entries, so that the steps fall in two blocks.
        for (qsizetype i = 0; i < 70'000; ++i) {
            time += steps[i % steps.size()];
            times.append(time);
            QVERIFY(store.append(u"Weight: 1 g", time));
        }
        // Read back only once all the entries are in, so that an append that disturbed an earlier
        // time is caught.
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(store.receivedAt(i), times[i]);
    }

    // A snapshot keeps the entries there were, whatever the log does afterwards.
    void snapshotKeepsWhatThereWas() {
        EventLog store;
        for (int i = 0; i < 100'000; ++i)
            store.append(QStringLiteral("Weight: %1 g").arg(i), kSomeTime + i);
        // Taken at 100,000 entries, past the first block, so the last row, 99,999, which is
        // checked below, lies in the second.
        const EventLogEntries snapshot = store.snapshot();
        store.append(u"later", kSomeTime);
        store.clear();
        store.append(u"after clearing", kSomeTime);
        QCOMPARE(snapshot.size(), 100'000);
        QCOMPARE(snapshot.at(99'999), QStringLiteral("Weight: 99999 g"));
        QCOMPARE(snapshot.receivedAt(99'999), kSomeTime + 99'999);
        QCOMPARE(store.at(0), QStringLiteral("after clearing"));
    }

    void storeRefusesBeyondItsCapacity() {
        EventLog store(2);
        QVERIFY(store.append(u"a", kSomeTime));
        QVERIFY(store.append(u"b", kSomeTime));
        // A full log turns the new entry away and returns false; it does not drop the oldest to
        // make room, so b stays at row 1.
        QVERIFY(!store.append(u"c", kSomeTime));
        QCOMPARE(store.size(), 2);
        QCOMPARE(store.at(1), QStringLiteral("b"));
    }

    void findFirstStartingWith_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<qsizetype>("fillers");
        QTest::addColumn<QString>("filler");
        QTest::addColumn<qsizetype>("row");
        QTest::newRow("from the top") << "tare" << qsizetype(0) << "t" << qsizetype(3);
        QTest::newRow("case ignored") << "WEIGH" << qsizetype(0) << "t" << qsizetype(1);
        QTest::newRow("begins with, not contains")
            << "done" << qsizetype(0) << "t" << qsizetype(-1);
        QTest::newRow("longer than any entry")
            << "Tare done and more" << qsizetype(0) << "t" << qsizetype(-1);
        QTest::newRow("not ASCII, case ignored") << "вес" << qsizetype(0) << "t" << qsizetype(5);
        QTest::newRow("not ASCII, in capitals")
            << "ВЕС: 5 Г" << qsizetype(0) << "t" << qsizetype(5);
        QTest::newRow("beyond the first plane")
            << "\U0001F600 sMILE" << qsizetype(0) << "t" << qsizetype(6);
        // The keys are kept in blocks of 65,536 entries; the search goes on past one.
        QTest::newRow("past the first 65,536 entries")
            << "tare" << qsizetype(70'000) << "t" << qsizetype(70'003);
        // The filler shares its first two letters with the prefix, so it drops out only at the
        // third. The expected row is the 70,000 fillers plus position 5 among the entries added
        // after them.
        QTest::newRow("not ASCII, past the first 65,536 entries")
            << "вес" << qsizetype(70'000) << "Вечер" << qsizetype(70'005);
        QTest::newRow("not ASCII, none past the first 65,536 entries")
            << "веж" << qsizetype(70'000) << "Вечер" << qsizetype(-1);
    }

    void findFirstStartingWith() {
        QFETCH(QString, prefix);
        QFETCH(qsizetype, fillers);
        QFETCH(QString, filler);
        QFETCH(qsizetype, row);
        EventLog store;
        // The same entries appended as UTF-8, as a recording read back is.
        EventLog fromUtf8;
        const auto add = [&](const QString& entry) {
            store.append(entry, kSomeTime);
            fromUtf8.appendUtf8(entry.toUtf8(), kSomeTime);
        };
        // Fillers that begin with the same letter, so only a closer look tells them apart.
        for (qsizetype i = 0; i < fillers; ++i)
            add(i % 2 ? filler : QStringLiteral("x"));
        for (const QString& entry :
             kEntries + QStringList{QStringLiteral("Вес: 5 г"), QStringLiteral("\U0001F600 Smile")})
            add(entry);
        QCOMPARE(store.findFirstStartingWith(prefix), row);
        QCOMPARE(fromUtf8.findFirstStartingWith(prefix), row);
        QCOMPARE(fromUtf8.at(fromUtf8.size() - 1), store.at(store.size() - 1));
    }

    // Each entry keeps who it is from, and a connect its port, in every block and in a
    // snapshot; each append and clear is told.
    void kindsAndPortsAndWhatIsTold() {
        EventLog log;
        // A spy records only signals sent after it is made, so both are set up before the first
        // append.
        QSignalSpy appended(&log, &EventLog::appended);
        QSignalSpy cleared(&log, &EventLog::cleared);
        const EntryKind kinds[] = {EntryKind::Received, EntryKind::Message, EntryKind::Connect};
        for (qsizetype i = 0; i < 70'000; ++i) {
            const EntryKind kind = kinds[i % 3];
            // The text names ttyUSB0 in every entry while the port given is ttyUSB2, ttyUSB5 and
            // so on, so a port read out of the text would fail.
            QVERIFY(log.append(u"Connected to com port ttyUSB0", kSomeTime, kind,
                               kind == EntryKind::Connect ? QStringLiteral("ttyUSB%1").arg(i)
                                                          : QString()));
        }
        QCOMPARE(appended.size(), 70'000);
        QCOMPARE(appended.last().at(0).value<qsizetype>(), 69'999);
        const EventLogEntries snapshot = log.snapshot();
        log.clear();
        QCOMPARE(cleared.size(), 1);
        // Rows 65,536 and 65,537 begin the second block; as 65,537 % 3 is 2, that row is a connect
        // with port ttyUSB65537.
        for (const qsizetype i : {0, 1, 2, 65'536, 65'537, 69'998}) {
            QCOMPARE(snapshot.kind(i), kinds[i % 3]);
            QCOMPARE(snapshot.connectPort(i),
                     i % 3 == 2 ? QStringLiteral("ttyUSB%1").arg(i) : QString());
        }
        // With no kind given, an entry counts as received and has no port.
        QVERIFY(log.append(u"Weight: 1 g", kSomeTime));
        QCOMPARE(log.kind(0), EntryKind::Received);
        QCOMPARE(log.connectPort(0), QString());
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "test_event_log.moc"
