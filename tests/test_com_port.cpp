#include "platform/com_error.h"
#include "platform/com_port.h"
#include "tests/support/open_link.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Writes bytes to the device side from a thread of its own, a group at a time, so that
// the event loop under test sees them arrive as a real line delivers them.
void writePaced(PseudoTerminal& device, const QByteArray& bytes, int groupSize,
                std::chrono::milliseconds gap) {
    for (qsizetype i = 0; i < bytes.size(); i += groupSize) {
        QVERIFY(device.writeAll(bytes.mid(i, groupSize)));
        std::this_thread::sleep_for(gap);
    }
}

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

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

    void batching_data() {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("readingGapMs");
        QTest::addColumn<int>("notifications");
        // A pause before the last byte of each line, on top of the gap.
        QTest::addColumn<int>("lastByteLateMs");
        const QByteArray weight("Weight: 12.3 g\r\n");
        // Takes the board some 77 ms to print, with no pause in it.
        const QByteArray prompt(
            "Calibration: put a known weight on the scale and send its mass in grams\r\n");
        QTest::newRow("a byte a millisecond, as at 9600 baud")
            << weight << 1 << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("USB bursts 16 ms apart") << weight << 4 << 16 << 1 << 0 << 1 << 0;
        QTest::newRow("two readings 100 ms apart") << weight << 1 << 1 << 2 << 100 << 2 << 0;
        QTest::newRow("a line longer than the time limit") << prompt << 1 << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("two long lines 100 ms apart") << prompt << 1 << 1 << 2 << 100 << 2 << 0;
        QTest::newRow("a long line's LF 10 ms after its CR")
            << prompt << 1 << 1 << 1 << 0 << 1 << 10;
    }

    // A line that trickles in stays one notification, also when it takes longer than
    // a batch may wait; two lines stay two.
    void batching() {
        QFETCH(QByteArray, reading);
        QFETCH(int, groupSize);
        QFETCH(int, gapMs);
        QFETCH(int, readings);
        QFETCH(int, readingGapMs);
        QFETCH(int, notifications);
        QFETCH(int, lastByteLateMs);
        OpenLink open;
        auto& [device, link, received] = open;

        std::thread writer([&] {
            const std::chrono::milliseconds gap(gapMs);
            const qsizetype late = lastByteLateMs > 0 ? 1 : 0;
            for (int i = 0; i < readings; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(readingGapMs));
                writePaced(open.device, reading.chopped(late), groupSize, gap);
                std::this_thread::sleep_for(std::chrono::milliseconds(lastByteLateMs));
                writePaced(open.device, reading.right(late), groupSize, gap);
            }
        });
        QTRY_COMPARE(received.all().size(), reading.size() * readings);
        writer.join();
        QTest::qWait(100);
        QCOMPARE(received.pieces.size(), notifications);
        for (const QByteArray& piece : received.pieces)
            QCOMPARE(piece, reading);
    }

    // A reading that trickles in goes as soon as a look finds it whole, without waiting
    // for the line to stay quiet after it, so that the readout shows it that much sooner.
    void aWholeReadingGoesWithoutWaitingForQuiet() {
        OpenLink open;
        auto& [device, link, received] = open;
        const QByteArray weight("Weight: 12.3 g\r\n");
        constexpr int kReadings = 5;
        QList<qint64> lastByteMs;
        std::thread writer([&] {
            for (int i = 0; i < kReadings; ++i) {
                writePaced(open.device, weight, 1, std::chrono::milliseconds(1));
                lastByteMs.append(open.received.clock.elapsed());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(received.pieces.size(), kReadings, 10000);
        writer.join();
        QList<qint64> delays;
        for (int i = 0; i < kReadings; ++i) {
            QCOMPARE(received.pieces[i], weight);
            delays.append(received.atMs[i] - lastByteMs[i]);
        }
        std::sort(delays.begin(), delays.end());
        // Waiting for the quiet takes 20 ms after the last byte at the least.
        QVERIFY2(delays[kReadings / 2] < 15,
                 qPrintable(QStringLiteral("%1 ms").arg(delays[kReadings / 2])));
    }

    void continuousStreamIsReportedOften_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("longestGapMs");
        QTest::newRow("readings back to back, every 50 ms")
            << QByteArray("Weight: 12.3 g\r\n").repeated(25) << 5 << 80;
        QTest::newRow("no line end, every 500 ms") << QByteArray(1200, 'x') << 2 << 580;
    }

    // A device that never pauses is still reported often: at its line ends every 50 ms,
    // and where it ends no line at all, every 500 ms.
    void continuousStreamIsReportedOften() {
        QFETCH(QByteArray, stream);
        QFETCH(int, pieces);
        QFETCH(int, longestGapMs);
        OpenLink open;
        auto& [device, link, received] = open;

        std::thread writer(
            [&] { writePaced(open.device, stream, 1, std::chrono::milliseconds(1)); });
        QTRY_COMPARE_WITH_TIMEOUT(received.all().size(), stream.size(), 10000);
        writer.join();
        QCOMPARE(received.all(), stream);
        QVERIFY2(received.pieces.size() >= pieces,
                 qPrintable(QString::number(received.pieces.size())));
        for (qsizetype i = 1; i < received.atMs.size(); ++i)
            QVERIFY2(
                received.atMs[i] - received.atMs[i - 1] <= longestGapMs,
                qPrintable(
                    QStringLiteral("gap of %1 ms").arg(received.atMs[i] - received.atMs[i - 1])));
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
        link.OnRxChar = [&](TBComPort& sender, const QByteArray& bytes) {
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
        link.OnRxChar = [&](TBComPort& sender, const QByteArray&) {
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
        link.OnRxChar = [&](TBComPort&, const QByteArray&) {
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
