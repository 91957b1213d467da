/*
 * Reads and writes the broker settings as one QSettings group, and derives from them the names
 * publishing goes by: topic prefix, client id, broker address and password key. An empty prefix or
 * client id is stored empty and replaced only when asked for, so the default follows the port in
 * use.
 */
#include "publish/publish_settings.h"

#include <QSettings>
#include <QSysInfo>

namespace {

const QString kGroup = QStringLiteral("mqtt");

} // namespace

PublishSettings loadPublishSettings(QSettings& store) {
    PublishSettings settings;
    store.beginGroup(kGroup);
    settings.enabled = store.value(QStringLiteral("publish"), settings.enabled).toBool();
    settings.host = store.value(QStringLiteral("host")).toString();
    // Read before the port, whose default depends on it: a store with TLS on and no port gives
    // 8883, not 1883.
    settings.tls = store.value(QStringLiteral("tls"), settings.tls).toBool();
    settings.port = store
                        .value(QStringLiteral("port"), settings.tls ? PublishSettings::kTlsPort
                                                                    : PublishSettings::kPlainPort)
                        .toInt();
    settings.caFile = store.value(QStringLiteral("caFile")).toString();
    settings.user = store.value(QStringLiteral("user")).toString();
    settings.rememberPassword =
        store.value(QStringLiteral("rememberPassword"), settings.rememberPassword).toBool();
    settings.clientId = store.value(QStringLiteral("clientId")).toString();
    settings.topicPrefix = store.value(QStringLiteral("topicPrefix")).toString();
    // Keeps qos to 0 or 1: a stored 2 becomes 1, and text that is no number reads as 0.
    settings.qos = store.value(QStringLiteral("qos"), settings.qos).toInt() == 0 ? 0 : 1;
    store.endGroup();
    return settings;
}

void savePublishSettings(QSettings& store, const PublishSettings& settings) {
    store.beginGroup(kGroup);
    store.setValue(QStringLiteral("publish"), settings.enabled);
    store.setValue(QStringLiteral("host"), settings.host);
    store.setValue(QStringLiteral("port"), settings.port);
    store.setValue(QStringLiteral("tls"), settings.tls);
    store.setValue(QStringLiteral("caFile"), settings.caFile);
    store.setValue(QStringLiteral("user"), settings.user);
    store.setValue(QStringLiteral("rememberPassword"), settings.rememberPassword);
    store.setValue(QStringLiteral("clientId"), settings.clientId);
    store.setValue(QStringLiteral("topicPrefix"), settings.topicPrefix);
    store.setValue(QStringLiteral("qos"), settings.qos);
    store.endGroup();
    // Writes the values out now instead of leaving it to the event loop.
    store.sync();
}

QString brokerAddress(const PublishSettings& settings) {
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

QString portTopicName(const QString& port) {
    // Takes what follows the last slash, or the whole name if it has none. A name that ends in a
    // slash leaves nothing and so becomes "none" too.
    QString name = port.section(u'/', -1);
    if (name.isEmpty())
        return QStringLiteral("none");
    for (QChar& c : name)
        if (c == u'+' || c == u'#')
            c = u'_';
    return name;
}

QString defaultTopicPrefix(const QString& hostName, const QString& port) {
    // Both arguments go in with one call, so a "%2" inside the host name would not be replaced.
    return QStringLiteral("hx711/%1/%2").arg(hostName, portTopicName(port));
}

QString defaultClientId(const QString& hostName, const QString& port) {
    return QStringLiteral("hx711-%1-%2").arg(hostName, portTopicName(port));
}

QString topicPrefix(const PublishSettings& settings, const QString& port) {
    return settings.topicPrefix.isEmpty() ? defaultTopicPrefix(QSysInfo::machineHostName(), port)
                                          : settings.topicPrefix;
}

QString clientId(const PublishSettings& settings, const QString& port) {
    return settings.clientId.isEmpty() ? defaultClientId(QSysInfo::machineHostName(), port)
                                       : settings.clientId;
}

// A change of host, port or user gives another key, so a password kept for the earlier one is not
// found under it. Host broker.lab.example, port 8883 and user scale give
// hx711-terminal/mqtt/broker.lab.example:8883/scale.
QString passwordKey(const PublishSettings& settings) {
    return QStringLiteral("hx711-terminal/mqtt/%1/%2").arg(brokerAddress(settings), settings.user);
}
