#include "platform/com_error.h"
#include "platform/com_port.h"
#include "platform/receive_batcher.h"
#include "tests/support/open_link.h"
#include "tests/support/paced_device.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes the device sends, and the moment they arrive, on a clock of the test's own.
struct Arrival {
    qint64 atMs;
    QByteArray bytes;
};
using Arrivals = QList<Arrival>;

// The bytes of text arriving a group at a time, gapMs apart from fromMs on.
Arrivals paced(const QByteArray& text, qint64 fromMs, qint64 gapMs, qsizetype groupSize = 1) {
    Arrivals arrivals;
    for (qsizetype at = 0; at < text.size(); at += groupSize)
        arrivals.append({fromMs + at / groupSize * gapMs, text.mid(at, groupSize)});
    return arrivals;
}

// A batch as the tests write it down: when it was handed over, the receive time it was
// given and its bytes, on the test's clock.
QString handed(qint64 atMs, qint64 receivedAtMs, const QByteArray& bytes) {
    return QStringLiteral("at %1 ms, received at %2 ms: %3")
        .arg(atMs)
        .arg(receivedAtMs)
        .arg(QString::fromLatin1(bytes.toPercentEncoding(" :.")));
}

// The wall clock stands this far from the test's own, so that a receive time taken from
// the wrong one shows.
constexpr qint64 kWallClockFrom = 1'700'000'000'000;

// Runs a batcher as the serial component does, on the test's clock: while it waits for
// bytes each arrival wakes it, its looks come exactly when it asks for them, and every
// wake reads all that has arrived by then. Returns the batches as they were handed over.
QStringList batchesOf(const Arrivals& arrivals, int receiveQueueSize) {
    constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    ReceiveBatcher batcher;
    batcher.start(receiveQueueSize);
    ReceiveBatcher::Next next;
    QStringList batches;
    qsizetype unread = 0;
    for (;;) {
        const qint64 arrivalAt =
            next.onArrival && unread < arrivals.size() ? arrivals[unread].atMs : kNever;
        const qint64 lookAt = next.lookAt.value_or(kNever);
        const qint64 now = std::min(arrivalAt, lookAt);
        if (now == kNever)
            return batches;
        QByteArray read;
        for (; unread < arrivals.size() && arrivals[unread].atMs <= now; ++unread)
            read += arrivals[unread].bytes;
        batcher.take(read, now, kWallClockFrom + now);
        next = batcher.look(now, lookAt <= arrivalAt);
        while (batcher.hasDue()) {
            const ReceiveBatcher::Batch batch = batcher.takeDue();
            batches.append(handed(now, batch.receivedAt - kWallClockFrom, batch.bytes));
        }
    }
}

} // namespace
Q_DECLARE_METATYPE(Arrivals)

// What the serial component does on every system, with a pseudo-terminal as the device.
class TestComPort : public QObject {
    Q_OBJECT

private slots:
    void openTwiceAndPortWhileOpen() {
        PseudoTerminal device;
        TBComPort link;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        const int descriptors = openDescriptorCount();
        QVERIFY(link.Open());
        QCOMPARE(openDescriptorCount(), descriptors);
        try {
            link.SetPort(QStringLiteral("ttyS9"));
            QFAIL("Port changed while open");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::propertyWhileOpen);
        }
        QCOMPARE(link.Port(), device.slavePath());
        QVERIFY(link.Close());
        QVERIFY(link.Close());
        QCOMPARE(openDescriptorCount(), descriptors - 1);
    }

    // Every byte value crosses the line unchanged in both directions: no translation of
    // CR or LF, no flow-control or signal characters taken, NUL and 0xFF kept.
    void everyByteRoundTrips() {
        OpenLink open;
        auto& [device, link, received] = open;

        const QByteArray bytes = everyByteValue().repeated(4);
        QVERIFY(device.writeAll(bytes));
        QTRY_COMPARE(received.all(), bytes);

        QCOMPARE(link.WriteStr(bytes), int(bytes.size()));
        QByteArray echoed;
        QTRY_VERIFY((echoed += device.readAvailable()).size() >= bytes.size());
        QCOMPARE(echoed, bytes);
    }

    void batchRules_data() {
        QTest::addColumn<Arrivals>("arrivals");
        QTest::addColumn<int>("receiveQueueSize");
        QTest::addColumn<QStringList>("batches");
        constexpr int kQueue = 2048;
        constexpr int kNeverFull = 20'000'000;
        const QByteArray weight("Weight: 12.3 g\r\n");
        // Takes the board some 73 ms to print, with no pause in it.
        const QByteArray prompt(
            "Calibration: put a known weight on the scale and send its mass in grams\r\n");
        const QByteArray lines = weight.repeated(130) + "Weight: 12";
        QTest::newRow("a reading at 9600 baud goes at the look that finds it whole")
            << paced(weight, 0, 1) << kQueue << QStringList{handed(20, 20, weight)};
        QTest::newRow("USB bursts 16 ms apart make one batch")
            << paced(weight, 0, 16, 4) << kQueue << QStringList{handed(60, 60, weight)};
        QTest::newRow("two readings 100 ms apart are two batches")
            << paced(weight, 0, 1) + paced(weight, 100, 1) << kQueue
            << QStringList{handed(20, 20, weight), handed(120, 120, weight)};
        Arrivals backToBack;
        for (int ms = 0; ms < 10; ++ms)
            backToBack.append({ms, weight});
        QTest::newRow("whole lines back to back are not cut at their first arrival")
            << backToBack << kQueue << QStringList{handed(50, 20, weight.repeated(10))};
        QTest::newRow("a line longer than the time limit stays whole")
            << paced(prompt, 0, 1) << kQueue << QStringList{handed(80, 80, prompt)};
        QTest::newRow("a CR that stands last ends no line: its LF comes a look later")
            << paced(prompt.chopped(1), 0, 1) + Arrivals{{90, "\n"}} << kQueue
            << QStringList{handed(100, 100, prompt)};
        QTest::newRow("lines that never pause are cut at a line end 50 ms after their start")
            << paced(weight.repeated(6), 0, 1) << kQueue
            << QStringList{handed(50, 50, weight.repeated(3)),
                           handed(100, 100, weight.repeated(3))};
        QTest::newRow("text without a line end goes 500 ms after its start")
            << paced(QByteArray(1200, 'x'), 0, 1) << kQueue
            << QStringList{handed(500, 500, QByteArray(501, 'x')),
                           handed(1001, 1001, QByteArray(501, 'x')),
                           handed(1222, 1202, QByteArray(198, 'x'))};
        QTest::newRow("the size limit cuts at once, at the last line end")
            << Arrivals{{0, lines}} << kQueue
            << QStringList{handed(0, 0, weight.repeated(130)), handed(20, 0, "Weight: 12")};
        QTest::newRow("a queue too large to fill: whole once quiet")
            << Arrivals{{0, lines}} << kNeverFull << QStringList{handed(20, 0, lines)};
        QTest::newRow("a batch cut at a line end is received when that line was read")
            << Arrivals{{0, "Weight: 1.0 g\r\n"}} + paced("Weight: 2.0 g, still coming", 5, 2)
            << kQueue
            << QStringList{handed(50, 0, "Weight: 1.0 g\r\n"),
                           handed(91, 71, "Weight: 2.0 g, still coming")};
        QTest::newRow("a NUL costs only the rest of its line")
            << Arrivals{{0, QByteArray("Weight: 1.0 g\0junk\r\nWeight: 2.0 g\r\nWeight: 3.0 g\r\n",
                                       50)}}
            << kQueue
            << QStringList{handed(20, 0, QByteArray("Weight: 1.0 g\0junk\r\n", 20)),
                           handed(20, 0, "Weight: 2.0 g\r\nWeight: 3.0 g\r\n")};
        QTest::newRow("a NUL in each of two lines")
            << Arrivals{{0, QByteArray("A\0b\r\nC\0d\r\nE\r\n", 13)}} << kQueue
            << QStringList{handed(20, 0, QByteArray("A\0b\r\n", 5)),
                           handed(20, 0, QByteArray("C\0d\r\n", 5)), handed(20, 0, "E\r\n")};
        QTest::newRow("a NUL in lines ended by CR alone")
            << Arrivals{{0, QByteArray("Weight: 1\0x\rWeight: 2\r", 22)}} << kQueue
            << QStringList{handed(20, 0, QByteArray("Weight: 1\0x\r", 12)),
                           handed(20, 0, "Weight: 2\r")};
        QTest::newRow("a NUL in a line not yet ended")
            << Arrivals{{0, QByteArray("Weight: 1\0", 10)}, {5, "junk"}} << kQueue
            << QStringList{handed(40, 20, QByteArray("Weight: 1\0junk", 14))};
    }

    // The rules by which what arrives is cut into batches, on a clock of the test's own,
    // where a busy machine moves no byte: each row the bytes the device sends and when,
    // and the batches handed over, when, with the receive time each was given.
    void batchRules() {
        QFETCH(Arrivals, arrivals);
        QFETCH(int, receiveQueueSize);
        QFETCH(QStringList, batches);
        QCOMPARE(batchesOf(arrivals, receiveQueueSize), batches);
    }

    void batching_data() {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("readingGapMs");
        const QByteArray weight("Weight: 12.3 g\r\n");
        // Takes the board some 73 ms to print, with no pause in it.
        const QByteArray prompt(
            "Calibration: put a known weight on the scale and send its mass in grams\r\n");
        QTest::newRow("a byte a millisecond, as at 9600 baud") << weight << 1 << 0;
        QTest::newRow("two readings 100 ms apart") << weight << 2 << 100;
        QTest::newRow("a line longer than the time limit") << prompt << 1 << 0;
        QTest::newRow("two long lines 100 ms apart") << prompt << 2 << 100;
    }

    // A line that trickles in through the port stays one notification, also when it takes
    // longer than a batch may wait; two lines stay two.
    void batching() {
        QFETCH(QByteArray, reading);
        QFETCH(int, readings);
        QFETCH(int, readingGapMs);
        OpenLink open;
        auto& [device, link, received] = open;

        std::thread writer([&] {
            for (int i = 0; i < readings; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(readingGapMs));
                writePaced(open.device, reading, 1, std::chrono::milliseconds(1));
            }
        });
        QTRY_COMPARE(received.all().size(), reading.size() * readings);
        writer.join();
        QTest::qWait(100);
        QCOMPARE(received.pieces.size(), readings);
        for (const QByteArray& piece : received.pieces)
            QCOMPARE(piece, reading);
    }

    // A reading that trickles in goes as soon as a look finds it whole, without waiting
    // for the line to stay quiet after it, so that the readout shows it that much sooner.
    // A piece without a line end waits for the quiet; the time it waits after its bytes
    // were read, measured in the same run, is what the readings are compared with.
    void aWholeReadingGoesWithoutWaitingForQuiet() {
        OpenLink open;
        auto& [device, link, received] = open;
        const QByteArray weight("Weight: 12.3 g\r\n");
        const QByteArray noLineEnd("Weight: 12.3 g");
        constexpr int kReadings = 5;
        std::thread writer([&] {
            for (int i = 0; i < kReadings; ++i) {
                for (const QByteArray& piece : {weight, noLineEnd}) {
                    writePaced(open.device, piece, 1, std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(received.pieces.size(), 2 * kReadings, 10000);
        writer.join();
        QList<qint64> readingWaits;
        QList<qint64> quietWaits;
        for (int i = 0; i < 2 * kReadings; ++i) {
            QCOMPARE(received.pieces[i], i % 2 == 0 ? weight : noLineEnd);
            (i % 2 == 0 ? readingWaits : quietWaits)
                .append(received.handedAt[i] - received.receivedAt[i]);
        }
        QVERIFY2(median(readingWaits) < median(quietWaits) / 2,
                 qPrintable(QStringLiteral("%1 ms for a reading, %2 ms for the quiet")
                                .arg(median(readingWaits))
                                .arg(median(quietWaits))));
    }

    void continuousStreamIsReportedOften_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("readings back to back") << QByteArray("Weight: 12.3 g\r\n").repeated(25);
        QTest::newRow("no line end") << QByteArray(1200, 'x');
    }

    // A device that never pauses is still reported while it goes on: at its line ends, or
    // where it ends no line at all, whole (the time limits are batchRules' rows).
    void continuousStreamIsReportedOften() {
        QFETCH(QByteArray, stream);
        OpenLink open;
        auto& [device, link, received] = open;

        qint64 streamEndedMs = 0;
        std::thread writer([&] {
            writePaced(open.device, stream, 1, std::chrono::milliseconds(1));
            streamEndedMs = open.received.clock.elapsed();
        });
        QTRY_COMPARE_WITH_TIMEOUT(received.all().size(), stream.size(), 10000);
        writer.join();
        QCOMPARE(received.all(), stream);
        QVERIFY2(received.atMs.first() < streamEndedMs,
                 qPrintable(QStringLiteral("the first piece at %1 ms, the stream ended at %2 ms")
                                .arg(received.atMs.first())
                                .arg(streamEndedMs)));
    }

    void endlessReadingsAreCutAtLineEnds_data() {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<int>("inBufSize");
        // A queue too large to fill leaves the time limit to cut the batches.
        constexpr int kNeverFull = 20'000'000;
        const QByteArray crlf("Weight: 127.7 g\r\n");
        QTest::newRow("CR LF, at the time limit") << crlf << kNeverFull;
        QTest::newRow("LF, at the time limit") << QByteArray("Weight: 127.7 g\n") << kNeverFull;
        QTest::newRow("CR, at the time limit") << QByteArray("Weight: 127.7 g\r") << kNeverFull;
        QTest::newRow("a character of two bytes on every side")
            << QStringLiteral("Вес: 12,5 г\r\n").toUtf8() << kNeverFull;
        QTest::newRow("CR LF, at the size limit") << crlf << 40;
    }

    // A board that prints back to back never lets the line go quiet; the batches cut
    // short by the time or size limit still end at a line end, never inside a reading.
    // The device side writes faster than the port reads, so the line never pauses
    // however the machine schedules the writer.
    void endlessReadingsAreCutAtLineEnds() {
        QFETCH(QByteArray, reading);
        QFETCH(int, inBufSize);
        OpenLink open(inBufSize);
        auto& [device, link, received] = open;

        const QByteArray stream = reading.repeated(10'000);
        std::thread writer([&] { QVERIFY(device.writeAll(stream)); });
        QTRY_COMPARE_WITH_TIMEOUT(received.all().size(), stream.size(), 10000);
        writer.join();
        QVERIFY2(received.pieces.size() >= 2, qPrintable(QString::number(received.pieces.size())));
        for (const QByteArray& piece : received.pieces)
            QVERIFY2(piece.size() % reading.size() == 0 &&
                         piece == reading.repeated(piece.size() / reading.size()),
                     piece.right(40).toPercentEncoding().constData());
    }

    // After a hang-up what had arrived is handed over, then the stop is told once, then
    // nothing more: no error, no busy loop, and the link still closes and a new one opens.
    void hangUpEndsNotifications() {
        auto device = std::make_unique<PseudoTerminal>();
        TBComPort link;
        Received received;
        received.attach(link);
        QList<qsizetype> piecesAtStop;
        link.onRxStopped = [&](TBComPort&) {
            piecesAtStop.append(received.pieces.size());
        };
        link.SetPort(device->slavePath());
        QVERIFY(link.Open());
        QVERIFY(device->writeAll("Weight: 1"));
        // Let the bytes reach the port before the cable goes: a hang-up discards what
        // the kernel still holds.
        QTest::qWait(5);
        device->unplug();
        QTRY_COMPARE(received.all(), QByteArray("Weight: 1"));

        const double cpuBefore = processCpuMs();
        serveEventsFor(1000);
        QVERIFY2(processCpuMs() - cpuBefore < 100, "the process stays idle after a hang-up");
        QCOMPARE(received.pieces.size(), 1);
        QCOMPARE(piecesAtStop, QList<qsizetype>{1});
        QVERIFY(link.isOpen());
        QVERIFY(!link.receiveError().isEmpty());
        QVERIFY_THROWS_EXCEPTION(EComPort, link.WriteStr("t\r"));

        const int descriptors = openDescriptorCount();
        QVERIFY(link.Close());
        QCOMPARE(openDescriptorCount(), descriptors - 1);
        PseudoTerminal next;
        link.SetPort(next.slavePath());
        QVERIFY(link.Open());
        QVERIFY(link.receiveError().isEmpty());
        QVERIFY(next.writeAll("ok"));
        QTRY_COMPARE(received.pieces.size(), 2);
        QCOMPARE(piecesAtStop.size(), 1);
    }

    // A handler that resets the line and then runs a loop of its own, as an error box
    // does: no notification nests inside it, and what the new link received meanwhile
    // comes once it returns.
    void handlerThatReopensAndWaits() {
        PseudoTerminal device;
        TBComPort link;
        int depth = 0;
        int deepest = 0;
        QList<QByteArray> pieces;
        link.OnRxChar = [&](TBComPort& sender, const QByteArray& bytes, qint64) {
            deepest = std::max(deepest, ++depth);
            pieces.append(bytes);
            if (pieces.size() == 1) {
                sender.Close();
                QVERIFY(sender.Open());
                QVERIFY(device.writeAll("second"));
                serveEventsFor(200);
            }
            --depth;
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("first"));
        QTRY_COMPARE(pieces, (QList<QByteArray>{"first", "second"}));
        QCOMPARE(deepest, 1);
    }

    // A link that stopped receiving and was opened again before the stop could be told
    // is a new link: the old stop is not told about it.
    void stopOfAnOldLinkIsNotTold() {
        auto device = std::make_unique<PseudoTerminal>();
        PseudoTerminal next;
        TBComPort link;
        int stops = 0;
        link.onRxStopped = [&](TBComPort&) {
            ++stops;
        };
        link.OnRxChar = [&](TBComPort& sender, const QByteArray&, qint64) {
            // The line stops receiving, and is reset at once, in the handler.
            sender.stopReceiving(QStringLiteral("the log is full"));
            sender.Close();
            sender.SetPort(next.slavePath());
            QVERIFY(sender.Open());
        };
        link.SetPort(device->slavePath());
        QVERIFY(link.Open());
        QVERIFY(device->writeAll("x"));
        QTRY_COMPARE(link.Port(), next.slavePath());
        QTest::qWait(50);
        QCOMPARE(stops, 0);
        QVERIFY(link.receiveError().isEmpty());
    }

    // A failure in the handler ends notifications as a read failure does; writes go on.
    void handlerFailureEndsNotifications() {
        PseudoTerminal device;
        TBComPort link;
        int calls = 0;
        link.OnRxChar = [&](TBComPort&, const QByteArray&, qint64) {
            ++calls;
            throw EComPort(QStringLiteral("Unable to insert a line"));
        };
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
        QVERIFY(device.writeAll("one"));
        QTRY_COMPARE(calls, 1);
        QVERIFY(device.writeAll("two"));
        QTest::qWait(200);
        QCOMPARE(calls, 1);
        QVERIFY(link.receiveError().contains(QStringLiteral("Unable to insert a line")));
        QCOMPARE(link.WriteStr("t\r"), 2);
    }

    void writeAndDtrNeedAnOpenLink() {
        TBComPort link;
        try {
            link.WriteStr("t\r");
            QFAIL("wrote without a link");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::writeFailed);
        }
        try {
            link.SetDTR(true);
            QFAIL("set DTR without a link");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::escapeCommFunction);
        }
    }
};

QTEST_GUILESS_MAIN(TestComPort)
#include "test_com_port.moc"
