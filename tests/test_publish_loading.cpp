// The libraries of publishing (the Mosquitto client, OpenSSL, QtKeychain) are loaded only
// to publish: a terminal whose settings say not to publish never maps them, one that
// publishes maps them once it connects. Its own program, as nothing else of it may have
// loaded them before.

#include "app/publish_commands.h"
#include "publish/publish_settings.h"
#include "tests/support/test_broker.h"
#include "tests/support/test_station.h"
#include "tests/support/window_fixture.h"
#include "window/log_menu.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

bool anyPublishingLibraryMapped() {
    return mapped("libmosquitto.so") || mapped("libssl.so") || mapped("libqt6keychain.so");
}

void save(const QString& file, const PublishSettings& settings) {
    QSettings store(file, QSettings::IniFormat);
    savePublishSettings(store, settings);
}

} // namespace

class TestPublishLoading : public QObject {
    Q_OBJECT

private slots:
    void librariesLoadOnlyToPublish() {
        TestBroker broker;
        QVERIFY(broker.start());
        QTemporaryDir folder;
        const QString settingsFile = folder.filePath(QStringLiteral("settings.ini"));
        PublishSettings settings = testStation(broker.port());
        settings.enabled = false;
        save(settingsFile, settings);
        {
            TestWindow test;
            addPublishCommands(test.window, {settingsFile, {}});
            // The settings are read once the window's event loop runs, and the menu shows
            // the section's state.
            QCoreApplication::processEvents();
            emit test.window.logMenu().menu()->aboutToShow();
            QCoreApplication::processEvents();
            QVERIFY(!anyPublishingLibraryMapped());
        }

        settings.enabled = true;
        save(settingsFile, settings);
        TestWindow test;
        addPublishCommands(test.window, {settingsFile, {}});
        QTRY_VERIFY(mapped("libmosquitto.so"));
        emit test.window.logMenu().menu()->aboutToShow();
        const QString publishing =
            QStringLiteral("MQTT: publishing to 127.0.0.1:%1").arg(broker.port());
        QTRY_VERIFY([&] {
            for (const QAction* action : test.window.logMenu().menu()->actions())
                if (action->isVisible() && action->text() == publishing)
                    return true;
            return false;
        }());
    }
};

QTEST_MAIN(TestPublishLoading)
#include "test_publish_loading.moc"
