#pragma once

#include "publish/publish_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QThread>

#include <optional>

// "Test Connection": one connection to the broker with the settings given, on a thread of
// its own, closed again at once; what came of it is told in words. The window never waits
// for it, also not when it goes: a check still under way is left to end by itself.
class ConnectionCheck : public QObject {
    Q_OBJECT
public:
    explicit ConnectionCheck(QObject* parent = nullptr);
    ~ConnectionCheck() override;

    // Starts a check; one under way is dropped.
    void start(const PublishSettings& settings, const std::optional<QString>& password);

signals:
    // The broker accepted the connection (and the login and certificate), or not, why in
    // words, a sentence.
    void finished(bool accepted, const QString& words);

private:
    void drop();

    // The thread of the check under way; it ends, and goes, by itself.
    QPointer<QThread> m_thread;
    // Which check is under way: what an earlier one tells is not heard.
    int m_check = 0;
};
