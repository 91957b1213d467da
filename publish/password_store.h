#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// Where the MQTT password is remembered between runs: the system's key store (the Secret
// Service on Linux, the Credential Manager on Windows), never a file of ours. Each call
// answers later, on the calling thread, through done; an answer for a context that has
// gone is dropped. Tests give a store of their own.
class PasswordStore {
public:
    struct Answer {
        // The password read; none when there is none, or no store answered.
        std::optional<QString> password;
        // The system has no key store to ask (no Secret Service in the session, say).
        bool noStore = false;
        // Why it failed, in words; empty when it worked, or when there was no password.
        QString error;
    };
    using Done = std::function<void(const Answer&)>;

    virtual ~PasswordStore() = default;
    virtual void read(const QString& key, QObject* context, Done done) = 0;
    virtual void write(const QString& key, const QString& password, QObject* context,
                       Done done) = 0;
    // Forgets the password of key, if one is kept; nothing is told.
    virtual void remove(const QString& key) = 0;
};

// The system's key store, through QtKeychain, whose module (see PublishLibraries) is
// loaded by the first call; one that can't be loaded answers that there is no store.
std::unique_ptr<PasswordStore> systemPasswordStore();
