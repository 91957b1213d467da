#include "link/serial_link.h"
#include "platform/com_error.h"
#include "tests/support/paced_device.h"
#include "tests/support/process_probe.h"
#include "tools/pseudo_terminal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

// What a link tells, in order, as its user sees it.
struct Told {
    explicit Told(ScaleLink& link) {
        QObject::connect(&link, &ScaleLink::received, &link,
                         [this](const QString& text, qint64 receivedAt) {
                             events.append(QStringLiteral("received ") + text);
                             times.append(receivedAt);
                         });
        QObject::connect(&link, &ScaleLink::connected, &link, [this](const QString& port) {
            events.append(QStringLiteral("connected ") + port);
        });
        QObject::connect(&link, &ScaleLink::stopped, &link, [this](const QString& why) {
            events.append(why.isEmpty() ? QStringLiteral("closed") : QStringLiteral("stopped"));
        });
        QObject::connect(&link, &ScaleLink::commandSent, &link, [this](const QByteArray& frame) {
            events.append(QStringLiteral("sent ") + QString::fromLatin1(frame));
        });
    }
    QStringList events;
    QList<qint64> times;
};

// The reset pause of the tests: long enough to see, short enough to wait for.
constexpr std::chrono::milliseconds kPause{60};

} // namespace

// The line to the scale on its own, without a window, a pseudo-terminal as the board.
class TestScaleLink : public QObject {
    Q_OBJECT

private slots:
    // The connect opens the port, announces it with DTR still low, tells of it and only
    // then raises DTR; what the board says at once comes after all of that.
    void connectAnnouncesBeforeDtr() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        bool openAtAnnounce = false;
        bool dtrAtAnnounce = true;
        link.connectTo(device.slavePath(), [&](const QString& port) {
            told.events.append(QStringLiteral("announce ") + port);
            openAtAnnounce = link.isOpen();
            dtrAtAnnounce = link.port().isDtrOn();
            // The board talks before the connect has ended.
            QVERIFY(device.writeAll("HX711 scale ready\r\n"));
            QTest::qSleep(50);
        });
        QVERIFY(openAtAnnounce);
        QVERIFY(!dtrAtAnnounce);
        QVERIFY(link.port().isDtrOn());
        QTRY_COMPARE(told.events.size(), 3);
        QCOMPARE(told.events, (QStringList{QStringLiteral("announce ") + device.slavePath(),
                                           QStringLiteral("connected ") + device.slavePath(),
                                           QStringLiteral("received HX711 scale ready\r\n")}));
    }

    // A port that won't open changes nothing; an announcement that fails leaves the line
    // open with DTR low, untold, and its failure reaches the caller.
    void failedConnects() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        bool announced = false;
        try {
            link.connectTo(device.slavePath() + QStringLiteral("-gone"),
                           [&](const QString&) { announced = true; });
            QFAIL("a port that is not there opened");
        } catch (const EComPort& e) {
            QCOMPARE(e.text(), ComText::noSuchPort);
        }
        QVERIFY(!announced);
        QVERIFY(!link.isOpen());

        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 link.connectTo(device.slavePath(), [](const QString&) {
                                     throw std::runtime_error("Unable to insert a line");
                                 }));
        QVERIFY(link.isOpen());
        QVERIFY(!link.port().isDtrOn());
        QVERIFY(told.events.isEmpty());
    }

    // A close is told once, even when nothing is pending; a closed line closes again
    // without a word, and a reset's pause holds the line down before it opens again.
    void closeAndReset() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        const auto announce = [&](const QString&) {
            told.events.append(QStringLiteral("announce"));
        };
        link.connectTo(device.slavePath(), announce);
        link.close();
        link.close();
        QElapsedTimer clock;
        clock.start();
        link.pauseForReset();
        QVERIFY(clock.elapsed() >= kPause.count());
        link.connectTo(device.slavePath(), announce);
        QCOMPARE(told.events, (QStringList{QStringLiteral("announce"),
                                           QStringLiteral("connected ") + device.slavePath(),
                                           QStringLiteral("closed"), QStringLiteral("announce"),
                                           QStringLiteral("connected ") + device.slavePath()}));
        QVERIFY(link.port().isDtrOn());
    }

    // What the device sends goes up as text, with the time it came.
    void receivedTextAndItsTime() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        link.connectTo(device.slavePath(), [](const QString&) {});
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(device.writeAll("Weight: 12.5 g\r\n"));
        QTRY_COMPARE(told.times.size(), 1);
        QCOMPARE(told.events.last(), QStringLiteral("received Weight: 12.5 g\r\n"));
        QVERIFY(told.times[0] >= before && told.times[0] <= QDateTime::currentMSecsSinceEpoch());
    }

    // While a command waits for a board that does not take it, the readings the board
    // sends are received as they come: none is told while the command waits, and once it
    // has failed each is told on its own, with the time it came, before the next was sent.
    void readingsWhileACommandWaits() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        link.connectTo(device.slavePath(), [](const QString&) {});
        // Once the board is heard, the line is joined end to end: under Wine, the relay
        // that stands in for the cable takes a moment after an open.
        QVERIFY(device.writeAll("HX711 scale ready\r\n"));
        QTRY_COMPARE(told.times.size(), 1);
        link.port().Timeouts.WriteTotalMultiplier = 0;
        link.port().Timeouts.WriteTotalConstant = 1500;
        const QByteArray reading("Weight: 12.3 g\r\n");
        constexpr int kReadings = 6;
        constexpr std::chrono::milliseconds kApart{200};
        PacedReadings board(device, reading, kReadings, kApart);
        // Far more than the line holds, so that the command waits until its time is up.
        QVERIFY_THROWS_EXCEPTION(EComPort, link.send(QString(1 << 20, u'x')));
        const qint64 commandFailedAt = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(told.times.size(), 1);
        const QList<qint64>& sentAt = board.sentAt();
        QTRY_COMPARE(told.times.size(), 1 + kReadings);
        QVERIFY(told.times[1] < commandFailedAt);
        // After the connect and the board's greeting.
        QCOMPARE(told.events.mid(2), QStringList(kReadings, QStringLiteral("received ") +
                                                                QString::fromLatin1(reading)));
        for (int i = 0; i < kReadings; ++i) {
            const qint64 at = told.times[1 + i];
            QVERIFY2(at >= sentAt[i] && at < sentAt[i] + kApart.count(),
                     qPrintable(QStringLiteral("reading %1 sent at %2, received at %3")
                                    .arg(i)
                                    .arg(sentAt[i])
                                    .arg(at)));
        }
    }

    // Once a close returns, nothing more is received, however much the board was saying.
    void nothingReceivedAfterAClose() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        link.connectTo(device.slavePath(), [](const QString&) {});
        QVERIFY(device.writeAll(QByteArray("Weight: 1.0 g\r\n").repeated(100)));
        QTRY_VERIFY(!told.times.isEmpty());
        link.close();
        const QStringList atClose = told.events;
        QVERIFY(device.writeAll(QByteArray("Weight: 2.0 g\r\n").repeated(100)));
        serveEventsFor(200);
        QCOMPARE(told.events, atClose);
        QCOMPARE(told.events.last(), QStringLiteral("closed"));
    }

    // A hang-up, or a receiver that can take no more, is a stop of its own: the line stays
    // open, takes no more text and still sends.
    void stopsWhileOpen_data() {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("the cable pulled") << true;
        QTest::newRow("a receiver that can take no more") << false;
    }

    void stopsWhileOpen() {
        QFETCH(bool, hangUp);
        auto device = std::make_unique<PseudoTerminal>();
        ScaleLink link(kPause);
        Told told(link);
        link.connectTo(device->slavePath(), [](const QString&) {});
        if (hangUp) {
            // What came before the cable went is still told, then the stop.
            QVERIFY(device->writeAll("Weight: 1"));
            QTest::qWait(5);
            device->unplug();
        } else {
            link.stopReceiving(QStringLiteral("Unable to insert a line"));
            QVERIFY(device->writeAll("Weight: 1.0 g\r\n"));
        }
        QTRY_COMPARE(told.events.last(), QStringLiteral("stopped"));
        serveEventsFor(100);
        QCOMPARE(told.events.last(), QStringLiteral("stopped"));
        QCOMPARE(told.events.count(QStringLiteral("stopped")), 1);
        QCOMPARE(told.times.size(), hangUp ? 1 : 0);
        QVERIFY(link.isOpen());
        if (!hangUp) {
            QVERIFY(link.port().receiveError().contains(QStringLiteral("Unable to insert a line")));
            link.send(QStringLiteral("t"));
            QCOMPARE(told.events.last(), QStringLiteral("sent t\r"));
        }
    }

    // A command goes out as its frame and is told once it is out; without a line it fails
    // and is not told.
    void commands() {
        PseudoTerminal device;
        ScaleLink link(kPause);
        Told told(link);
        QVERIFY_THROWS_EXCEPTION(EComPort, link.send(QStringLiteral("t")));
        QVERIFY(told.events.isEmpty());
        link.connectTo(device.slavePath(), [](const QString&) {});
        // Once the board is heard, the line is joined end to end: under Wine, the relay
        // that stands in for the cable takes a moment after an open.
        QVERIFY(device.writeAll("HX711 scale ready\r\n"));
        QTRY_COMPARE(told.times.size(), 1);
        link.send(QStringLiteral("tare 5"));
        QByteArray out;
        QTRY_VERIFY((out += device.readAvailable()).size() >= 7);
        QCOMPARE(out, QByteArray("tare 5\r"));
        QCOMPARE(told.events.last(), QStringLiteral("sent tare 5\r"));
    }
};

QTEST_GUILESS_MAIN(TestScaleLink)
#include "test_scale_link.moc"
