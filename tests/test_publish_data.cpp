// The publisher's parts without a broker: the messages' JSON, the queue's order and bound,
// the stable sign as the plot shows it, the time with its offset in several zones, and the
// settings with their defaults.

#include "publish/message_payloads.h"
#include "publish/message_queue.h"
#include "publish/publish_settings.h"
#include "publish/publisher_state.h"
#include "publish/reading_stability.h"
#include "tests/support/time_zone_probe.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The queue tests tell readings apart by time alone, so they pass small counting numbers for it;
// topic and line stay the same.
MessageQueue::Reading reading(qint64 time, const QByteArray& line = "Weight: 12.5 g") {
    return {"hx711/bench/ttyUSB0/reading", line, 0, line.size(), time, false};
}

// Empties the queue and returns the times in the order sent. The front reading is looked at before
// handOut takes it from those waiting, and is acknowledged before the next. The ids run 1, 2, 3
// from the list's size, so a caller must have no reading of its own still handed out under them.
QList<qint64> timesIn(MessageQueue& queue) {
    QList<qint64> times;
    while (queue.hasWaiting()) {
        times.append(queue.next().receivedAt);
        queue.handOut(int(times.size()));
        queue.acknowledge(int(times.size()));
    }
    return times;
}

} // namespace

// A slot with a _data partner runs once for each row of its table. The slots share no state: each
// builds the objects it needs.
class TestPublishData : public QObject {
    Q_OBJECT

private slots:
    // The whole JSON text is compared byte for byte, so the order of the fields and the spaces
    // between them count too.
    void readingPayload_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QByteArray("Weight: 12.5 g")
                               << QByteArray("{\"time\": \"T\", \"weight\": 12.5, \"unit\": \"g\", "
                                             "\"stable\": true, \"text\": \"Weight: 12.5 g\"}");
        // The comma is read as a decimal point for the number, while the text field keeps the line
        // as it came.
        QTest::newRow("decimal comma")
            << QByteArray("Weight: 12,5 kg")
            << QByteArray("{\"time\": \"T\", \"weight\": 12.5, \"unit\": \"kg\", \"stable\": true, "
                          "\"text\": \"Weight: 12,5 kg\"}");
        // A plus sign, a missing leading zero and an exponent are all accepted: .5 times 1000 is
        // written out as 500.
        QTest::newRow("sign and exponent")
            << QByteArray("Weight: +.5e3 g")
            << QByteArray("{\"time\": \"T\", \"weight\": 500, \"unit\": \"g\", \"stable\": true, "
                          "\"text\": \"Weight: +.5e3 g\"}");
        // The line is read neither as hexadecimal 16 nor as a 0 followed by a unit. Without a
        // weight the unit is null as well, and the line still goes out as text.
        QTest::newRow("no number")
            << QByteArray("Weight: 0x10 g")
            << QByteArray("{\"time\": \"T\", \"weight\": null, \"unit\": null, \"stable\": true, "
                          "\"text\": \"Weight: 0x10 g\"}");
        // A double ends near 1.8e308 and JSON has no infinity, so such a weight is sent as null.
        QTest::newRow("beyond a double")
            << QByteArray("Weight: 1e999 g")
            << QByteArray("{\"time\": \"T\", \"weight\": null, \"unit\": null, \"stable\": true, "
                          "\"text\": \"Weight: 1e999 g\"}");
        QTest::newRow("quotes, backslash, controls")
            << QByteArray("Weight: 1 g \"a\\b\"\t\x01")
            << QByteArray("{\"time\": \"T\", \"weight\": 1, \"unit\": \"g\", \"stable\": true, "
                          "\"text\": \"Weight: 1 g \\\"a\\\\b\\\"\\t\\u0001\"}");
        QTest::newRow("unicode as it is")
            << QByteArray("Weight: 5 г")
            << QByteArray("{\"time\": \"T\", \"weight\": 5, \"unit\": \"г\", \"stable\": true, "
                          "\"text\": \"Weight: 5 г\"}");
    }

    void readingPayload() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, json);
        // The leading colons pick the free function, which this slot's own name would otherwise
        // hide. The stable sign is handed in as true for each row, which is why it is true even
        // where the weight is null.
        QCOMPARE(::readingPayload("T", readingIn(line), true, line), json);
    }

    void statusPayload() {
        QCOMPARE(::statusPayload(StationState::Connected, "ttyUSB0"),
                 QByteArray("{\"state\": \"connected\", \"port\": \"ttyUSB0\"}"));
        QCOMPARE(::statusPayload(StationState::Disconnected, "ttyUSB0", "the port hung up"),
                 QByteArray("{\"state\": \"disconnected\", \"port\": \"ttyUSB0\", \"reason\": "
                            "\"the port hung up\"}"));
        QCOMPARE(::statusPayload(StationState::Disconnected),
                 QByteArray("{\"state\": \"disconnected\"}"));
        // Offline leaves the port out even when one is given, unlike the other two states.
        QCOMPARE(::statusPayload(StationState::Offline, "ttyUSB0"),
                 QByteArray("{\"state\": \"offline\"}"));
    }

    // An hour at 10 readings a second, and many more, fit; past the bound the oldest go,
    // counted, and the rest stay in order.
    void queueKeepsOrderWithinItsBound() {
        // An hour at 10 readings a second is 36,000, so this is nearly 14 hours of them under the
        // default bound.
        MessageQueue queue;
        for (qint64 i = 0; i < 500'000; ++i)
            queue.push(reading(i));
        QCOMPARE(queue.dropped(), 0);
        QCOMPARE(queue.unsent(), 500'000);

        // All readings here have the same topic and line, so the average is the cost of one, and
        // the small queue has room for exactly 100. Of the 150 pushed, 0 to 49 are dropped and 50
        // to 149 remain.
        const qsizetype each = queue.bytes() / queue.unsent();
        MessageQueue small(100 * each);
        for (qint64 i = 0; i < 150; ++i)
            small.push(reading(i));
        QCOMPARE(small.dropped(), 50);
        QList<qint64> expected;
        for (qint64 i = 50; i < 150; ++i)
            expected.append(i);
        QCOMPARE(timesIn(small), expected);
        // Draining the queue above must give back the bytes of each acknowledged reading, or the
        // bound would fill up over time.
        QCOMPARE(small.bytes(), 0);
    }

    // What a lost connection held goes out again first, in order, before what waits.
    void lostConnectionSendsAgainFirst() {
        MessageQueue queue;
        for (qint64 i = 0; i < 5; ++i)
            queue.push(reading(i));
        // Ids 1, 2 and 3 go to the readings with times 0, 1 and 2. Acknowledging 2 finishes time
        // 1, and the unknown id 99 changes nothing.
        for (int mid = 1; mid <= 3; ++mid)
            queue.handOut(mid);
        queue.acknowledge(2);
        queue.acknowledge(99);
        // Unsent counts both kinds: 0 and 2, handed out but not acknowledged, and 3 and 4, still
        // waiting.
        QCOMPARE(queue.unsent(), 4);
        queue.takeBackHandedOut();
        QCOMPARE(queue.handedOut(), 0);
        QCOMPARE(timesIn(queue), (QList<qint64>{0, 2, 3, 4}));
    }

    void stability_data() {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QList<bool>>("stable");
        // The sign needs three readings: 12.5 to 12.9 is a spread of 0.4 g. The fourth lies 0.6 g
        // above the first and ends it.
        QTest::newRow("three within half a gram")
            << QList<qint64>{0, 100, 200, 300}
            << QByteArrayList{"Weight: 12.5 g", "Weight: 12.6 g", "Weight: 12.9 g",
                              "Weight: 13.1 g"}
            << QList<bool>{false, false, true, false};
        QTest::newRow("two seconds apart are no window")
            << QList<qint64>{0, 2000, 4000}
            << QByteArrayList{"Weight: 1 g", "Weight: 1 g", "Weight: 1 g"}
            << QList<bool>{false, false, false};
        // A spread of 0.03 g passes and one of 0.06 g does not, though both would pass at the half
        // gram that holds for one decimal.
        QTest::newRow("more decimals, a finer tolerance")
            << QList<qint64>{0, 100, 200, 300}
            << QByteArrayList{"Weight: 12.50 g", "Weight: 12.51 g", "Weight: 12.53 g",
                              "Weight: 12.56 g"}
            << QList<bool>{false, false, true, false};
        // The last number came at 200. The line at 300 leaves the sign alone, but at 2300 that
        // number is 2.1 s old and the sign goes.
        QTest::newRow("a line without a number keeps the sign, until two seconds pass")
            << QList<qint64>{0, 100, 200, 300, 2300}
            << QByteArrayList{"Weight: 1 g", "Weight: 1 g", "Weight: 1 g", "Weight: ? g",
                              "Weight: ? g"}
            << QList<bool>{false, false, true, true, false};
        // The single kg reading is not stable, yet it does not clear the gram readings: those at 0
        // and 100 make three with the one at 300.
        QTest::newRow("another unit starts from its own readings")
            << QList<qint64>{0, 100, 200, 300, 400}
            << QByteArrayList{"Weight: 1 g", "Weight: 1 g", "Weight: 1 kg", "Weight: 1 g",
                              "Weight: 1 g"}
            << QList<bool>{false, false, false, true, true};
        // The third time is 5.1 s before the second, and the reading still counts as the third in
        // the window.
        QTest::newRow("the clock set back keeps the window")
            << QList<qint64>{10'000, 10'100, 5'000}
            << QByteArrayList{"Weight: 1 g", "Weight: 1 g", "Weight: 1 g"}
            << QList<bool>{false, false, true};
    }

    // The stable sign as the plot's shows it at each reading.
    void stability() {
        QFETCH(QList<qint64>, times);
        QFETCH(QByteArrayList, lines);
        QFETCH(QList<bool>, stable);
        // One object serves the whole row, since it carries the window from reading to reading.
        // Each time passes through entryTime before add, which is what copes with a clock set
        // back.
        ReadingStability stability;
        QList<bool> seen;
        for (qsizetype i = 0; i < times.size(); ++i)
            seen.append(stability.add(stability.entryTime(times[i]), readingIn(lines[i])));
        QCOMPARE(seen, stable);
    }

    // A tolerance set in the plot holds instead of the default.
    void chosenTolerance() {
        ReadingStability stability;
        stability.setChosenTolerance(2.0);
        QList<bool> seen;
        // With one time for all three, only the tolerance decides. The spread is exactly 2 g, so
        // the limit itself still counts as stable.
        for (const QByteArray line : {"Weight: 10 g", "Weight: 11 g", "Weight: 12 g"})
            seen.append(stability.add(stability.entryTime(0), readingIn(line)));
        QCOMPARE(seen, (QList<bool>{false, false, true}));
    }

    void offsetTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("text");
        // 2027-01-02 19:15:03.123 UTC.
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin")
                                << QByteArray("2027-01-02T20:15:03.123+01:00");
        // UTC is written as a numeric offset too, not as Z.
        QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("2027-01-02T19:15:03.123+00:00");
        // The offset moves the date as well: 19:15 plus 5:30 is 00:45 on the next day.
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata")
                                 << QByteArray("2027-01-03T00:45:03.123+05:30");
        QTest::newRow("St John's")
            << QByteArray("America/St_Johns") << QByteArray("2027-01-02T15:45:03.123-03:30");
    }

    void offsetTime() {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, text);
        // The number is the instant named above, in milliseconds since 1970. Comparing with a list
        // of one also fails if there are more lines or none.
        QCOMPARE(linesInTimeZone(QStringLiteral(LOCAL_TIME_PROBE), zone,
                                 {QStringLiteral("--offset"), QStringLiteral("1798917303123")}),
                 QList<QByteArray>{text});
    }

    void stateLines_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<qsizetype>("waiting");
        QTest::addColumn<qint64>("dropped");
        QTest::addColumn<QStringList>("lines");
        using Phase = PublisherState::Phase;
        // Off shows nothing at all, even with readings waiting and dropped.
        QTest::newRow("off") << int(Phase::Off) << qsizetype(5) << qint64(5) << QStringList();
        // A few readings waiting are normal while publishing and get no line; 5,000 in the next
        // row do.
        QTest::newRow("publishing, a few on their way")
            << int(Phase::Publishing) << qsizetype(3) << qint64(0)
            << QStringList{"MQTT: publishing to broker.lab:1883"};
        QTest::newRow("publishing behind, some dropped")
            << int(Phase::Publishing) << qsizetype(5000) << qint64(1204)
            << QStringList{"MQTT: publishing to broker.lab:1883", "MQTT: 5,000 readings waiting",
                           "MQTT: 1,204 readings not sent"};
        // Away from the broker even one waiting reading is told, in the singular.
        QTest::newRow("reconnecting")
            << int(Phase::Retrying) << qsizetype(1) << qint64(0)
            << QStringList{"MQTT: reconnecting in 8 s (connection refused)",
                           "MQTT: 1 reading waiting"};
        QTest::newRow("connecting") << int(Phase::Connecting) << qsizetype(0) << qint64(0)
                                    << QStringList{"MQTT: connecting to broker.lab:1883"};
    }

    // The state in words, as the log's menu shows it.
    void stateLines() {
        QFETCH(int, phase);
        QFETCH(qsizetype, waiting);
        QFETCH(qint64, dropped);
        QFETCH(QStringList, lines);
        // The reason and the retry time are filled in for every phase, so the rows also check that
        // only reconnecting shows them. The seconds are rounded up: 7.5 s reads as 8, and stays 8
        // until 7 s are left, which gives the test half a second to run.
        const PublisherState state{PublisherState::Phase(phase), QStringLiteral("broker.lab:1883"),
                                   QStringLiteral("connection refused"),
                                   QDeadlineTimer(std::chrono::milliseconds(7500))};
        QCOMPARE(publisherStateLines(state, waiting, dropped), lines);
    }

    // What is saved comes back; the defaults name the machine and the port's last part.
    void settings() {
        QTemporaryDir folder;
        QSettings store(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        // Nothing has been saved yet, so loading must give the defaults.
        QCOMPARE(loadPublishSettings(store), PublishSettings());
        PublishSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("broker.lab");
        settings.port = 8883;
        settings.tls = true;
        settings.caFile = QStringLiteral("/etc/lab-ca.pem");
        settings.user = QStringLiteral("bench");
        settings.rememberPassword = true;
        settings.qos = 0;
        savePublishSettings(store, settings);
        QCOMPARE(loadPublishSettings(store), settings);
        // Only what follows the last slash names the port. Slashes separate levels in an MQTT
        // topic, so the full path would add levels of its own.
        QCOMPARE(defaultTopicPrefix("bench3", "/dev/serial/by-id/usb-FTDI_A1-if00"),
                 QStringLiteral("hx711/bench3/usb-FTDI_A1-if00"));
        QCOMPARE(defaultClientId("bench3", "COM3"), QStringLiteral("hx711-bench3-COM3"));
        // Plus and hash are wildcards in MQTT and may not stand in a topic published to, so each
        // becomes an underscore.
        QCOMPARE(portTopicName("/tmp/a+b#c"), QStringLiteral("a_b_c"));
        // Host, port and user are all part of the key, so a change to one of them looks up a
        // different password.
        QCOMPARE(passwordKey(settings),
                 QStringLiteral("hx711-terminal/mqtt/broker.lab:8883/bench"));
    }
};

// Runs on a QCoreApplication, without a display, so the parts tested here must not need widgets.
QTEST_GUILESS_MAIN(TestPublishData)
#include "test_publish_data.moc"
