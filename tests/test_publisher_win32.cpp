// The Windows build's publisher under Wine: the Mosquitto client library and OpenSSL built
// for Windows load and publish to the broker on the host, the system's CA certificates
// come from the Windows certificate store, and the password is kept in the Credential
// Manager.

#include "link/serial_link.h"
#include "log/event_log.h"
#include "publish/password_store.h"
#include "publish/reading_publisher.h"
#include "publish/tls_context.h"
#include "tests/support/test_broker.h"
#include "tests/support/test_station.h"
#include "tests/support/test_subscriber.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

class TestPublisherWin32 : public QObject {
    Q_OBJECT

private slots:
    void publishesToTheBroker() {
        TestBroker broker;
        QVERIFY(broker.start());
        const QByteArray prefix = "test/wine/" + QUuid::createUuid().toByteArray(QUuid::Id128);
        TestSubscriber subscriber(broker.port(), prefix + "/#");
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 20'000);
        EventLog log;
        ScaleLink link;
        ReadingPublisher publisher(&log, &link);
        publisher.start(
            testStation(broker.port(), QString::fromUtf8(prefix), QStringLiteral("test-wine")), {},
            {});
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state().phase, PublisherState::Phase::Publishing,
                                  20'000);
        log.append(QStringLiteral("Weight: 12.5 g\r\n"), QDateTime::currentMSecsSinceEpoch());
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(prefix + "/reading").size(), 1, 20'000);
        QVERIFY(subscriber.payloads(prefix + "/reading")
                    .first()
                    .contains("\"weight\": 12.5, \"unit\": \"g\""));
        QVERIFY(subscriber.payloads(prefix + "/status").contains("{\"state\": \"disconnected\"}"));
    }

    // The trusted roots of the Windows store are read into OpenSSL's.
    void systemCertificatesLoad() {
        QString error;
        QVERIFY2(TlsContext::make(QStringLiteral("broker.example"), {}, error), qPrintable(error));
    }

    // Written, read back and removed again, in the Credential Manager.
    void credentialManagerKeepsThePassword() {
        const std::unique_ptr<PasswordStore> store = systemPasswordStore();
        const QString key = QStringLiteral("hx711-terminal/mqtt/test:1883/") +
                            QUuid::createUuid().toString(QUuid::Id128);
        std::optional<PasswordStore::Answer> written;
        store->write(key, QStringLiteral("s3cret"), this,
                     [&](const PasswordStore::Answer& answer) { written = answer; });
        QTRY_VERIFY(written);
        QCOMPARE(written->error, QString());
        std::optional<PasswordStore::Answer> read;
        store->read(key, this, [&](const PasswordStore::Answer& answer) { read = answer; });
        QTRY_VERIFY(read);
        QCOMPARE(read->password, std::optional(QStringLiteral("s3cret")));
        store->remove(key);
        read.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                store->read(key, this, [&](const PasswordStore::Answer& answer) { read = answer; });
                QTest::qWait(200);
                return read && !read->password;
            }(),
            10'000);
    }
};

QTEST_GUILESS_MAIN(TestPublisherWin32)
#include "test_publisher_win32.moc"
