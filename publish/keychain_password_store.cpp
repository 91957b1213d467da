#include "publish/keychain_password_store.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

namespace {

// Each key names this program, the broker and the user: Windows keeps a credential under
// its key alone.
const QString kService = QStringLiteral("hx711-terminal");

PasswordStore::Answer answerOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError: {
        const auto* read = qobject_cast<const QKeychain::ReadPasswordJob*>(&job);
        return {read ? std::optional(read->textData()) : std::nullopt, false, {}};
    }
    case QKeychain::EntryNotFound:
        return {};
    case QKeychain::NoBackendAvailable:
        return {{}, true, job.errorString()};
    default:
        return {{}, false, job.errorString()};
    }
}

// Starts job, which deletes itself once it has finished, and tells done what came of it,
// unless context has gone; a system without a key store is told so at once, and nothing
// is tried.
void run(QKeychain::Job* job, QObject* context, PasswordStore::Done done) {
    if (!systemHasKeyStore()) {
        delete job;
        QTimer::singleShot(0, context, [done = std::move(done)] { done({{}, true, {}}); });
        return;
    }
    // Never a file beside the key store, whatever QtKeychain's default.
    job->setInsecureFallback(false);
    QObject::connect(
        job, &QKeychain::Job::finished, context,
        [done = std::move(done)](QKeychain::Job* finished) { done(answerOf(*finished)); });
    job->start();
}

class KeychainPasswordStore : public PasswordStore {
public:
    void read(const QString& key, QObject* context, Done done) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        run(job, context, std::move(done));
    }

    void write(const QString& key, const QString& password, QObject* context, Done done) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(password);
        run(job, context, std::move(done));
    }

    void remove(const QString& key) override {
        if (!systemHasKeyStore())
            return;
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        job->start();
    }
};

} // namespace

std::unique_ptr<PasswordStore> keychainPasswordStore() {
    return std::make_unique<KeychainPasswordStore>();
}
