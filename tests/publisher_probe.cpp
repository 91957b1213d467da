// A terminal's publisher and nothing else, for the test of the last will: it publishes to
// the broker on this machine at the port given, as test/station, until it is killed.

#include "link/serial_link.h"
#include "log/event_log.h"
#include "publish/reading_publisher.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    EventLog log;
    ScaleLink link;
    ReadingPublisher publisher(&log, &link);
    PublishSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QCoreApplication::arguments().value(1).toInt();
    settings.topicPrefix = QStringLiteral("test/station");
    settings.clientId = QStringLiteral("test-probe");
    publisher.start(settings, {}, {});
    return app.exec();
}
