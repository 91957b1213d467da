// The log menu's MQTT section over a real broker: the state in words, the password from
// the key store or for the session only, never in the settings file, the log or the
// program's output, and a refused login told once.

#include "app/plot_command.h"
#include "app/publish_commands.h"
#include "plot/plot_window.h"
#include "publish/password_store.h"
#include "publish/publish_dialog.h"
#include "publish/publish_settings.h"
#include "tests/support/test_broker.h"
#include "tests/support/test_station.h"
#include "tests/support/test_subscriber.h"
#include "tests/support/window_fixture.h"
#include "window/log_menu.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("s3cret-Pa55");
// 2027-01-02 19:15:03.123 UTC.
constexpr qint64 kStart = 1'798'917'303'123;

// A key store of the test's own, in memory.
class MemoryPasswords : public PasswordStore {
public:
    std::map<QString, QString> kept;

    void read(const QString& key, QObject* context, Done done) override {
        const auto found = kept.find(key);
        const Answer answer{
            found == kept.end() ? std::nullopt : std::optional(found->second), false, {}};
        QTimer::singleShot(0, context, [done, answer] { done(answer); });
    }
    void write(const QString& key, const QString& password, QObject* context, Done done) override {
        kept[key] = password;
        QTimer::singleShot(0, context, [done] { done({}); });
    }
    void remove(const QString& key) override { kept.erase(key); }
};

// What the program printed while it lived.
QStringList printed;
void keepPrinted(QtMsgType, const QMessageLogContext&, const QString& text) {
    printed.append(text);
}

struct Station {
    explicit Station(int brokerPort)
        : settings(testStation(brokerPort)) {
        settings.user = kUser;
        settings.rememberPassword = true;
    }
    QString settingsFile() const { return folder.filePath(QStringLiteral("settings.ini")); }
    void save() {
        QSettings store(settingsFile(), QSettings::IniFormat);
        savePublishSettings(store, settings);
    }
    // Saves the settings, and a key store that keeps password for them.
    std::shared_ptr<PasswordStore> keeping(const QString& password) {
        save();
        auto passwords = std::make_shared<MemoryPasswords>();
        passwords->kept[passwordKey(settings)] = password;
        return passwords;
    }
    QByteArray settingsText() const {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    PublishSettings settings;
};

TestBroker::Options withLogin() {
    TestBroker::Options options;
    options.user = kUser;
    options.password = kPassword;
    return options;
}

// The lines of the log menu's MQTT section that show now.
QStringList stateLines(TForm1& window) {
    QStringList lines;
    for (const QAction* action : window.logMenu().menu()->actions())
        if (action->isVisible() && action->text().startsWith(QStringLiteral("MQTT: ")))
            lines.append(action->text());
    return lines;
}

} // namespace

class TestPublishCommands : public QObject {
    Q_OBJECT

private slots:
    void init() { printed.clear(); }

    // The section is there, and says nothing while nothing is published.
    void menuSection() {
        Station station(1883);
        station.settings.enabled = false;
        station.save();
        TestWindow test;
        addPublishCommands(test.window,
                           {station.settingsFile(), std::make_shared<MemoryPasswords>()});
        QStringList texts;
        for (const QAction* action : test.window.logMenu().menu()->actions())
            texts.append(action->text());
        QVERIFY(texts.contains(QStringLiteral("Publish to MQTT…")));
        QCOMPARE(stateLines(test.window), QStringList());
    }

    // A password remembered in the key store logs the terminal in at the start.
    void rememberedPasswordLogsIn() {
        TestBroker broker(withLogin());
        QVERIFY(broker.start());
        Station station(broker.port());
        TestWindow test;
        addPublishCommands(test.window, {station.settingsFile(), station.keeping(kPassword)});
        QTRY_COMPARE(
            stateLines(test.window),
            QStringList{QStringLiteral("MQTT: publishing to 127.0.0.1:%1").arg(broker.port())});
    }

    // A refused login is told once, with the broker's reason, however often it is tried.
    void refusedLoginToldOnce() {
        TestBroker broker(withLogin());
        QVERIFY(broker.start());
        Station station(broker.port());
        ErrorBoxes boxes;
        TestWindow test;
        addPublishCommands(test.window,
                           {station.settingsFile(), station.keeping(QStringLiteral("wrong"))});
        const QString retrying = QStringLiteral("(the broker refused the login: not authorised)");
        // Past the second try, a pause of four seconds comes.
        QTRY_VERIFY_WITH_TIMEOUT(stateLines(test.window)
                                     .value(0)
                                     .startsWith(QStringLiteral("MQTT: reconnecting in 4 s")),
                                 20'000);
        QVERIFY(stateLines(test.window).value(0).endsWith(retrying));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("MQTT: could not publish to 127.0.0.1:%1: the broker "
                                            "refused the login: not authorised.")
                                 .arg(broker.port())});
    }

    // With a plot open, the published stable sign takes the tolerance set there.
    void stableAtThePlotsTolerance() {
        TestBroker broker;
        QVERIFY(broker.start());
        TestSubscriber subscriber(broker.port(), "test/station/reading");
        QTRY_VERIFY(subscriber.isSubscribed());
        Station station(broker.port());
        station.settings.user.clear();
        station.save();
        TestWindow test;
        addPublishCommands(test.window,
                           {station.settingsFile(), std::make_shared<MemoryPasswords>()});
        QTRY_COMPARE(stateLines(test.window).value(0),
                     QStringLiteral("MQTT: publishing to 127.0.0.1:%1").arg(broker.port()));
        const auto publishThree = [&](qint64 from) {
            // A gram apart: beyond the default tolerance of half a gram, within 2 g.
            for (const char* weight : {"10.0", "10.5", "11.0"})
                test.window.eventLog().append(
                    QStringLiteral("Weight: %1 g\r\n").arg(QLatin1String(weight)), from += 100);
        };
        // A recording's plot window, with a tolerance of its own, is not the live plot.
        auto* recording = new PlotWindow(&test.window.eventLog(),
                                         test.window.logMenu().chooseFile(), &test.window);
        recording->setObjectName(QStringLiteral("recordingPlotWindow"));
        recording->toleranceBox()->setValue(2.0);
        publishThree(kStart);
        QTRY_COMPARE(subscriber.payloads("test/station/reading").size(), 3);
        QVERIFY(subscriber.payloads("test/station/reading").last().contains("\"stable\": false"));
        PlotWindow* plot = showPlotWindow(test.window, test.window.logMenu().chooseFile());
        QTRY_VERIFY(plot->readings());
        plot->toleranceBox()->setValue(2.0);
        publishThree(kStart + 10'000);
        QTRY_COMPARE(subscriber.payloads("test/station/reading").size(), 6);
        QVERIFY(subscriber.payloads("test/station/reading").last().contains("\"stable\": true"));
    }

    void testConnectionSaysWhatHappened_data() {
        QTest::addColumn<bool>("brokerUp");
        QTest::addColumn<QString>("words");
        QTest::newRow("accepted") << true << "The broker at 127.0.0.1:%1 accepted the connection.";
        QTest::newRow("no broker")
            << false << "Could not connect to 127.0.0.1:%1: connection refused.";
    }

    // Test Connection tries the settings as they stand in the dialog, and says what
    // happened.
    void testConnectionSaysWhatHappened() {
        QFETCH(bool, brokerUp);
        QFETCH(QString, words);
        TestBroker broker;
        QVERIFY(broker.start());
        if (!brokerUp)
            broker.stop();
        PublishDialog dialog(PublishSettings(), std::nullopt, QStringLiteral("ttyUSB0"));
        dialog.hostEdit()->setText(QStringLiteral("127.0.0.1"));
        dialog.portBox()->setValue(broker.port());
        dialog.testButton()->click();
        QVERIFY(!dialog.testButton()->isEnabled());
        QTRY_COMPARE(dialog.testResult()->text(), words.arg(broker.port()));
        QVERIFY(dialog.testButton()->isEnabled());
    }

    // TLS takes the port to 8883 and back, unless the user set one of their own.
    void tlsMovesTheUsualPort() {
        PublishDialog dialog(PublishSettings(), std::nullopt, QStringLiteral("ttyUSB0"));
        QCOMPARE(dialog.portBox()->value(), 1883);
        dialog.tlsBox()->setChecked(true);
        QCOMPARE(dialog.portBox()->value(), 8883);
        dialog.tlsBox()->setChecked(false);
        QCOMPARE(dialog.portBox()->value(), 1883);
        dialog.portBox()->setValue(1234);
        dialog.tlsBox()->setChecked(true);
        QCOMPARE(dialog.portBox()->value(), 1234);
        QCOMPARE(dialog.settings().port, 1234);
        QVERIFY(dialog.settings().tls);
    }

    // With no key store on the system, the password typed is kept for the session only,
    // and the terminal says so; it is in no file, no log entry and nothing printed.
    void noKeyStoreKeepsThePasswordForTheSession() {
        TestBroker broker(withLogin());
        QVERIFY(broker.start());
        Station station(broker.port());
        station.settings.enabled = false;
        station.save();
        ErrorBoxes boxes;
        TestWindow test;
        // The system's own key store, which finds no session bus here.
        addPublishCommands(test.window, {station.settingsFile(), nullptr});
        qInstallMessageHandler(keepPrinted);
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<PublishDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->hostEdit()->setText(QStringLiteral("127.0.0.1"));
            dialog->portBox()->setValue(broker.port());
            dialog->userEdit()->setText(kUser);
            dialog->passwordEdit()->setText(kPassword);
            dialog->rememberBox()->setChecked(true);
            dialog->publishBox()->setChecked(true);
            dialog->accept();
        });
        for (QAction* action : test.window.logMenu().menu()->actions())
            if (action->text() == QStringLiteral("Publish to MQTT…"))
                action->trigger();
        const QString note = QStringLiteral(
            "MQTT: there is no key store on this system to keep the password in; it is kept "
            "until the terminal closes");
        QTRY_COMPARE(boxes.texts(), QStringList{note + u'.'});
        QTRY_COMPARE(
            stateLines(test.window),
            (QStringList{QStringLiteral("MQTT: publishing to 127.0.0.1:%1").arg(broker.port()),
                         note}));
        qInstallMessageHandler(nullptr);
        QVERIFY(!station.settingsText().isEmpty());
        QVERIFY(!station.settingsText().contains(kPassword.toUtf8()));
        for (qsizetype i = 0; i < test.window.eventLog().size(); ++i)
            QVERIFY(!test.window.eventLog().at(i).contains(kPassword));
        QVERIFY(!printed.join(u'\n').contains(kPassword));
    }
};

QTEST_MAIN(TestPublishCommands)
#include "test_publish_commands.moc"
