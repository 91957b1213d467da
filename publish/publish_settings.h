#pragma once

#include <QString>

class QSettings;

// Where and how the readings are published: the broker, the connection's security, the
// login, the topics and whether to publish at all. The password is no part of it: it
// lives in the system's key store (see PasswordStore) or, for the session, in memory.
struct PublishSettings {
    static constexpr int kPlainPort = 1883;
    static constexpr int kTlsPort = 8883;

    bool enabled = false;
    QString host;
    int port = kPlainPort;
    bool tls = false;
    // A file of the CA certificates the broker's certificate must lead to, for a lab's
    // own broker; empty for the system's.
    QString caFile;
    QString user;
    // Whether the password is kept in the system's key store between runs.
    bool rememberPassword = false;
    // Empty for the default, which names this computer and the serial port.
    QString clientId;
    QString topicPrefix;
    // 0 (at most once) or 1 (at least once).
    int qos = 1;

    bool operator==(const PublishSettings&) const = default;
};

// The settings last saved, or the defaults.
PublishSettings loadPublishSettings(QSettings& store);
void savePublishSettings(QSettings& store, const PublishSettings& settings);

// "HOST:PORT", the broker as the user names it.
QString brokerAddress(const PublishSettings& settings);

// A serial port's name as a topic level: its last path component (ttyUSB0 for
// /dev/ttyUSB0, COM3), with MQTT's wildcards (+, #) as '_'; "none" when there is no port
// yet.
QString portTopicName(const QString& port);
// hx711/HOSTNAME/PORT, for the machine hostName and the serial port.
QString defaultTopicPrefix(const QString& hostName, const QString& port);
// hx711-HOSTNAME-PORT: unique on a broker as long as the station's topics are.
QString defaultClientId(const QString& hostName, const QString& port);
// The settings' prefix, or else the default for this computer and port.
QString topicPrefix(const PublishSettings& settings, const QString& port);
QString clientId(const PublishSettings& settings, const QString& port);

// The name the password is kept under in the key store: one for each broker and user,
// as Windows keeps a credential under its name alone.
QString passwordKey(const PublishSettings& settings);
