// A terminal's publisher and nothing else, for the test of the last will: it publishes to
// the broker on this machine at the port given, as test/station, until it is killed.

#include "link/serial_link.h"
#include "log/event_log.h"
#include "publish/reading_publisher.h"
#include "tests/support/test_station.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    EventLog log;
    ScaleLink link;
    ReadingPublisher publisher(&log, &link);
    publisher.start(testStation(QCoreApplication::arguments().value(1).toInt(),
                                QStringLiteral("test/station"), QStringLiteral("test-probe")),
                    {}, {});
    return app.exec();
}
