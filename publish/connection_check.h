#pragma once

#include "publish/publish_settings.h"

#include <QObject>
#include <QString>

#include <optional>

class QThread;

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

    QThread* m_thread = nullptr;
    QObject* m_run = nullptr;
};
