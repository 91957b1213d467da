#pragma once

#include <QDeadlineTimer>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What the publisher is doing, for the user: its phase with the broker, why the last
// connection failed and when the next try is.
struct PublisherState {
    enum class Phase {
        Off,
        // The topics name the serial port, and the terminal has connected to none yet.
        WaitingForPort,
        Connecting,
        Publishing,
        // The connection failed for reason; the next try is at retryAt.
        Retrying,
    };

    Phase phase = Phase::Off;
    // HOST:PORT.
    QString broker;
    QString reason;
    QDeadlineTimer retryAt;
};
Q_DECLARE_METATYPE(PublisherState)

// The state in words, a line each, as the log's menu shows it: "MQTT: publishing to
// HOST:PORT", "MQTT: reconnecting in 8 s (connection refused)", with the readings that
// wait for the broker ("MQTT: 120 readings waiting") when they are more than a moment's,
// and those dropped for good ("MQTT: 1,204 readings not sent"). None while off.
QStringList publisherStateLines(const PublisherState& state, qsizetype waiting, qint64 dropped);
