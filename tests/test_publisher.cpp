// The publisher against a real broker that the test starts: the readings as they arrive,
// the station's status and its last will, an outage, a refused login or certificate, and a
// broker that takes the connection and says nothing.

#include "link/serial_link.h"
#include "log/event_log.h"
#include "publish/broker_connection.h"
#include "publish/reading_publisher.h"
#include "tests/support/test_broker.h"
#include "tests/support/test_station.h"
#include "tests/support/test_subscriber.h"
#include "tools/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kPrefix = "test/station";
const QByteArray kReadings = kPrefix + "/reading";
const QByteArray kStatus = kPrefix + "/status";

// 2027-01-02 19:15:03.123 UTC.
constexpr qint64 kSomeTime = 1'798'917'303'123;

QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// A log, a line and a publisher over them, as a terminal has.
struct Terminal {
    EventLog log;
    ScaleLink link;
    ReadingPublisher publisher{&log, &link};
};

// The readings' texts received, once each: a reading the broker took just before an
// outage may come again after it (QoS 1 is at least once), never out of order.
QStringList textsOnce(const QList<QByteArray>& payloads) {
    QStringList texts;
    for (const QByteArray& payload : payloads) {
        const QString text = json(payload).value(QStringLiteral("text")).toString();
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

// A CA and a broker certificate signed by it, for 127.0.0.1, made with openssl.
struct Certificates {
    QTemporaryDir folder;
    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    // A broker's options for TLS with the certificate made.
    void serveIn(TestBroker::Options& options) const {
        options.certificate = path("broker.pem");
        options.key = path("broker.key");
    }

    bool make(const QString& subjectAltName) {
        const auto openssl = [](const QStringList& arguments) {
            QProcess run;
            run.start(QStringLiteral("openssl"), arguments);
            return run.waitForFinished(30'000) && run.exitCode() == 0;
        };
        QFile extensions(path("extensions"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=" + subjectAltName.toUtf8() + "\n");
        extensions.close();
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Test lab CA", "-keyout", path("ca.key"), "-out", path("ca.pem")}) &&
               openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=broker", "-keyout",
                        path("broker.key"), "-out", path("broker.csr")}) &&
               openssl({"x509", "-req", "-in", path("broker.csr"), "-CA", path("ca.pem"), "-CAkey",
                        path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                        path("extensions"), "-out", path("broker.pem")});
    }
};

// A port on which a connection is taken and never answered: a socket that listens and
// never accepts, which the system completes connections for nonetheless.
class SilentPort {
public:
    SilentPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(m_socket, 8);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace

class TestPublisher : public QObject {
    Q_OBJECT

private slots:
    // Each reading line of each entry the device sent arrives in order, with every field;
    // the terminal's own words do not.
    void readingsArriveInOrder() {
        TestBroker broker;
        QVERIFY(broker.start());
        TestSubscriber subscriber(broker.port(), kPrefix + "/#");
        QTRY_VERIFY(subscriber.isSubscribed());
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        publisher.start(testStation(broker.port()), {}, {});
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Publishing);

        log.append(QStringLiteral("Weight: 12.5 g\r\n"), kSomeTime);
        log.append(QStringLiteral("Weight: 12.5 g\r\nWeight: 12,6 g\r\n"), kSomeTime + 100);
        log.append(QStringLiteral("Weight: 0x10 g\r\n"), kSomeTime + 200);
        log.append(QStringLiteral("Weight: 1e3 kg \"heavy\"\\\tok\r\n"), kSomeTime + 300);
        log.append(QStringLiteral("Tare done\r\n"), kSomeTime + 400);
        log.append(QStringLiteral("Weight: 99 g"), kSomeTime + 500, EntryKind::Message);
        log.append(QStringLiteral("Weight: 12.5 g"), kSomeTime + 600);

        struct Expected {
            qint64 time;
            QJsonValue weight;
            QJsonValue unit;
            bool stable;
            QString text;
        };
        const QList<Expected> expected{
            {kSomeTime, 12.5, "g", false, "Weight: 12.5 g"},
            {kSomeTime + 100, 12.5, "g", false, "Weight: 12.5 g"},
            // The third reading within two seconds and half a gram: the plot's sign.
            {kSomeTime + 100, 12.6, "g", true, "Weight: 12,6 g"},
            {kSomeTime + 200, QJsonValue::Null, QJsonValue::Null, true, "Weight: 0x10 g"},
            {kSomeTime + 300, 1000.0, "kg", false, "Weight: 1e3 kg \"heavy\"\\\tok"},
            // Back in grams: the readings in grams of the last two seconds count again.
            {kSomeTime + 600, 12.5, "g", true, "Weight: 12.5 g"},
        };
        QTRY_COMPARE(subscriber.payloads(kReadings).size(), expected.size());
        const QList<QByteArray> payloads = subscriber.payloads(kReadings);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QJsonObject reading = json(payloads[i]);
            QCOMPARE(reading.size(), 5);
            const QDateTime time =
                QDateTime::fromString(reading.value("time").toString(), Qt::ISODateWithMs);
            QCOMPARE(time.toMSecsSinceEpoch(), expected[i].time);
            QCOMPARE(reading.value("weight"), expected[i].weight);
            QCOMPARE(reading.value("unit"), expected[i].unit);
            QCOMPARE(reading.value("stable").toBool(), expected[i].stable);
            QCOMPARE(reading.value("text").toString(), expected[i].text);
        }
        // One line each, as a subscriber's command line prints them.
        QVERIFY(!payloads.join().contains('\n'));
    }

    // The status is retained: a subscriber that comes later sees it at once. It follows
    // the line, and says offline when the terminal says goodbye.
    void statusFollowsTheLine() {
        TestBroker broker;
        QVERIFY(broker.start());
        EventLog log;
        ScaleLink link;
        PseudoTerminal device;
        ReadingPublisher publisher(&log, &link);
        publisher.start(testStation(broker.port()), {}, {});
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Publishing);
        link.connectTo(device.slavePath(), [&](const QString& port) {
            log.append(kConnectMessage + port, kSomeTime, EntryKind::Connect, port);
        });
        {
            TestSubscriber later(broker.port(), kStatus);
            const QByteArray connected =
                "{\"state\": \"connected\", \"port\": \"" + device.slavePath().toUtf8() + "\"}";
            QTRY_VERIFY(later.payloads(kStatus).contains(connected));
            QVERIFY(later.messages().constFirst().retained);
        }
        TestSubscriber subscriber(broker.port(), kStatus);
        QTRY_VERIFY(subscriber.isSubscribed());
        link.close();
        const QByteArray disconnected =
            "{\"state\": \"disconnected\", \"port\": \"" + device.slavePath().toUtf8() + "\"}";
        QTRY_VERIFY(subscriber.payloads(kStatus).contains(disconnected));
        publisher.stop();
        QTRY_VERIFY(subscriber.payloads(kStatus).contains("{\"state\": \"offline\"}"));
    }

    // The default topics name this computer and the port: the publisher waits for the
    // first connect, and a connect to another port is another station.
    void defaultTopicsFollowThePort() {
        TestBroker broker;
        QVERIFY(broker.start());
        TestSubscriber subscriber(broker.port(), "hx711/#");
        QTRY_VERIFY(subscriber.isSubscribed());
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        PublishSettings settings = testStation(broker.port(), {}, {});
        publisher.start(settings, {}, {});
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::WaitingForPort);
        const auto connectTo = [&](const PseudoTerminal& device) {
            link.connectTo(device.slavePath(), [&](const QString& port) {
                log.append(kConnectMessage + port, kSomeTime, EntryKind::Connect, port);
            });
        };
        const auto topic = [](const PseudoTerminal& device, const char* level) {
            return (defaultTopicPrefix(QSysInfo::machineHostName(), device.slavePath()) + u'/' +
                    QLatin1String(level))
                .toUtf8();
        };
        PseudoTerminal first;
        connectTo(first);
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Publishing);
        log.append(QStringLiteral("Weight: 1 g\r\n"), kSomeTime);
        QTRY_COMPARE(subscriber.payloads(topic(first, "reading")).size(), 1);
        link.close();
        PseudoTerminal second;
        connectTo(second);
        log.append(QStringLiteral("Weight: 2 g\r\n"), kSomeTime);
        QTRY_COMPARE(subscriber.payloads(topic(second, "reading")).size(), 1);
        QVERIFY(subscriber.payloads(topic(second, "status"))
                    .last()
                    .startsWith("{\"state\": \"connected\""));
        QVERIFY(subscriber.payloads(topic(first, "status"))
                    .last()
                    .startsWith("{\"state\": \"disconnected\""));
        QCOMPARE(subscriber.payloads(topic(first, "reading")).size(), 1);
    }

    // A terminal killed outright says no goodbye: the broker publishes its last will.
    void killedTerminalGoesOffline() {
        TestBroker broker;
        QVERIFY(broker.start());
        TestSubscriber subscriber(broker.port(), kStatus);
        QTRY_VERIFY(subscriber.isSubscribed());
        QProcess terminal;
        terminal.start(QStringLiteral(PUBLISHER_PROBE), {QString::number(broker.port())});
        QVERIFY(terminal.waitForStarted());
        QTRY_VERIFY(subscriber.payloads(kStatus).contains("{\"state\": \"disconnected\"}"));
        ::kill(pid_t(terminal.processId()), SIGKILL);
        QVERIFY(terminal.waitForFinished());
        QTRY_VERIFY(subscriber.payloads(kStatus).contains("{\"state\": \"offline\"}"));
    }

    // The broker stopped for five seconds: the readings of the outage wait, and go out in
    // order, with their own times, once it is back.
    void outageLosesNothing() {
        TestBroker::Options persistent;
        persistent.persistent = true;
        TestBroker broker(persistent);
        QVERIFY(broker.start());
        auto subscriber =
            std::make_unique<TestSubscriber>(broker.port(), kReadings, "test-subscriber");
        QTRY_VERIFY(subscriber->isSubscribed());
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        publisher.start(testStation(broker.port()), {}, {});
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Publishing);

        int next = 0;
        QStringList sent;
        QTimer reading;
        reading.callOnTimeout([&] {
            sent.append(QStringLiteral("Weight: %1 g").arg(next++));
            log.append(sent.back() + QStringLiteral("\r\n"), QDateTime::currentMSecsSinceEpoch());
        });
        reading.start(100);
        QTRY_VERIFY(subscriber->payloads(kReadings).size() >= 5);
        broker.stop();
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Retrying);
        const int beforeOutage = next;
        QTest::qWait(5000);
        QVERIFY(publisher.waiting() > 0);
        QVERIFY(broker.restart());
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state().phase, PublisherState::Phase::Publishing,
                                  40'000);
        QVERIFY(next - beforeOutage >= 40);
        reading.stop();
        QTRY_COMPARE_WITH_TIMEOUT(textsOnce(subscriber->payloads(kReadings)), sent, 20'000);
        QCOMPARE(publisher.dropped(), 0);
    }

    void refusedOnce_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QString>("why");
        QTest::newRow("wrong password")
            << false << QString() << QString() << "the broker refused the login: not authorised";
        QTest::newRow("a certificate of no CA the system trusts")
            << true << "IP:127.0.0.1"
            << "system"
            << "the broker's certificate was refused: unable to get local issuer certificate";
        QTest::newRow("a certificate for another host")
            << true << "DNS:broker.example"
            << "own"
            << "the broker's certificate was refused: IP address mismatch";
    }

    // A refusal the user must see to is told once, with the broker's reason; the
    // publisher goes on trying, and tells no more.
    void refusedOnce() {
        QFETCH(bool, tls);
        QFETCH(QString, names);
        QFETCH(QString, trusted);
        QFETCH(QString, why);
        Certificates certificates;
        TestBroker::Options options;
        options.user = QStringLiteral("bench");
        options.password = QStringLiteral("right");
        if (tls) {
            QVERIFY(certificates.make(names));
            certificates.serveIn(options);
        }
        TestBroker broker(options);
        QVERIFY(broker.start());
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        QSignalSpy refused(&publisher, &ReadingPublisher::refused);
        QStringList reasons;
        connect(&publisher, &ReadingPublisher::stateChanged, this, [&] {
            if (publisher.state().phase == PublisherState::Phase::Retrying)
                reasons.append(publisher.state().reason);
        });
        PublishSettings settings = testStation(broker.port());
        settings.user = QStringLiteral("bench");
        settings.tls = tls;
        if (trusted == QStringLiteral("own"))
            settings.caFile = certificates.path("ca.pem");
        publisher.start(settings, tls ? QStringLiteral("right") : QStringLiteral("wrong"), {});
        QTRY_VERIFY_WITH_TIMEOUT(reasons.size() >= 3, 20'000);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), why);
        QCOMPARE(reasons, QStringList(reasons.size(), why));
    }

    // With the CA that signed it, the broker's certificate is taken, and readings go out
    // over TLS.
    void publishesOverTls() {
        Certificates certificates;
        QVERIFY(certificates.make(QStringLiteral("IP:127.0.0.1")));
        TestBroker::Options options;
        certificates.serveIn(options);
        TestBroker broker(options);
        QVERIFY(broker.start());
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        PublishSettings settings = testStation(broker.port());
        settings.tls = true;
        settings.caFile = certificates.path("ca.pem");
        publisher.start(settings, {}, {});
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Publishing);
    }

    // A broker that takes the connection and never answers: the window's thread goes on
    // (a freeze would hold it for the whole wait), and after the wait the publisher says
    // so and tries again.
    void silentBrokerFreezesNothing() {
        SilentPort silent;
        Terminal terminal;
        auto& [log, link, publisher] = terminal;
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer tick;
        tick.callOnTimeout([&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        tick.start(50);
        publisher.start(testStation(silent.port()), {}, {});
        QCOMPARE(publisher.state().phase, PublisherState::Phase::Off);
        QTRY_COMPARE(publisher.state().phase, PublisherState::Phase::Connecting);
        log.append(QStringLiteral("Weight: 1 g\r\n"), kSomeTime);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state().phase, PublisherState::Phase::Retrying, 30'000);
        QCOMPARE(publisher.state().reason, QStringLiteral("no answer from the broker in 10 s"));
        QVERIFY2(longestGap < BrokerConnection::kAnswerWait.count() * 1000 / 2,
                 qPrintable(QString::number(longestGap)));
        QCOMPARE(publisher.waiting(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPublisher)
#include "test_publisher.moc"
