#pragma once

// A real MQTT broker for the tests: Debian's mosquitto, started on a free loopback port
// with a configuration of its own in a folder of its own, with a login and TLS when asked.
// Under Wine the broker runs on the host: scripts/test-windows starts it and names its
// port in HX711_TEST_BROKER_PORT.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

class TestBroker {
public:
    struct Options {
        // A login that the broker requires.
        QString user;
        QString password;
        // TLS with this certificate and key (PEM files).
        QString certificate;
        QString key;
        // The broker keeps its sessions and their queued messages across a restart.
        bool persistent = false;
    };

    TestBroker() = default;
    explicit TestBroker(Options options)
        : m_options(std::move(options)) {}
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;
    ~TestBroker() { stop(); }

    // Starts the broker on a free port; false when it could not be started.
    bool start() {
        if (const QByteArray port = qgetenv("HX711_TEST_BROKER_PORT"); !port.isEmpty()) {
            m_port = port.toInt();
            return m_port > 0;
        }
        if (!m_folder.isValid() || !writeLogin())
            return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (m_port == 0 || attempt > 0)
                m_port = 20'000 + int(QRandomGenerator::global()->bounded(40'000));
            if (startOnPort())
                return true;
        }
        return false;
    }

    // Starts it again on the same port, as after an outage.
    bool restart() { return startOnPort(); }

    // Stops it as an administrator would (SIGTERM): a persistent broker saves its
    // sessions first.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }

private:
    bool writeLogin() {
        if (m_options.user.isEmpty())
            return true;
        // mosquitto_passwd writes the password's hash only.
        return QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                 {QStringLiteral("-b"), QStringLiteral("-c"), passwordFile(),
                                  m_options.user, m_options.password}) == 0;
    }

    QString passwordFile() const { return m_folder.filePath(QStringLiteral("passwords")); }

    bool startOnPort() {
        QFile config(m_folder.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // Started by root, the broker would become the user mosquitto, who may not read the
        // test's folder: it stays the test's user.
        QByteArray text = "user " + userName() + "\nper_listener_settings false\n";
        text += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
        if (!m_options.certificate.isEmpty())
            text += "certfile " + m_options.certificate.toUtf8() + "\nkeyfile " +
                    m_options.key.toUtf8() + "\n";
        text += m_options.user.isEmpty()
                    ? QByteArray("allow_anonymous true\n")
                    : "allow_anonymous false\npassword_file " + passwordFile().toUtf8() + "\n";
        if (m_options.persistent)
            text += "persistence true\npersistence_location " + m_folder.path().toUtf8() +
                    "/\nautosave_interval 0\n";
        text += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
                "log_type information\nconnection_messages true\n";
        config.write(text);
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted())
            return false;
        // Listening once it says so; a port taken by another program ends it instead.
        const qsizetype from = m_output.size();
        for (int wait = 0; wait < 100; ++wait) {
            m_output += m_process.readAll();
            if (m_output.indexOf("listen socket on port " + QByteArray::number(m_port), from) >= 0)
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }

    static QByteArray userName() {
#ifdef _WIN32
        return {};
#else
        const passwd* user = ::getpwuid(::geteuid());
        return user ? QByteArray(user->pw_name) : QByteArray("root");
#endif
    }

    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};
