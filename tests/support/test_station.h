#pragma once

// The settings of a station that publishes to a broker of the tests on this machine, under
// a topic prefix and client id of the test's own.

#include "publish/publish_settings.h"

inline PublishSettings testStation(int brokerPort,
                                   const QString& prefix = QStringLiteral("test/station"),
                                   const QString& clientId = QStringLiteral("test-station")) {
    PublishSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = brokerPort;
    settings.topicPrefix = prefix;
    settings.clientId = clientId;
    return settings;
}
