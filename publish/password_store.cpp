#include "publish/password_store.h"

#include <qt6keychain/keychain.h>

namespace {

// Each key names this program, the broker and the user: Windows keeps a credential under
// its key alone.
const QString kService = QStringLiteral("hx711-terminal");

PasswordStore::Answer answerOf(const QKeychain::Job& job, std::optional<QString> password) {
    switch (job.error()) {
    case QKeychain::NoError:
        return {std::move(password), false, {}};
    case QKeychain::EntryNotFound:
        return {};
    case QKeychain::NoBackendAvailable:
        return {{}, true, job.errorString()};
    default:
        return {{}, false, job.errorString()};
    }
}

class SystemPasswordStore : public PasswordStore {
public:
    void read(const QString& key, QObject* context, Done done) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        run(job, context, [done = std::move(done)](const QKeychain::Job& finished) {
            done(answerOf(finished,
                          static_cast<const QKeychain::ReadPasswordJob&>(finished).textData()));
        });
    }

    void write(const QString& key, const QString& password, QObject* context, Done done) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(password);
        run(job, context, [done = std::move(done)](const QKeychain::Job& finished) {
            done(answerOf(finished, std::nullopt));
        });
    }

    void remove(const QString& key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        job->start();
    }

private:
    // Starts job, which deletes itself once it has finished, and hands it to take then,
    // unless context has gone.
    template <class Take> static void run(QKeychain::Job* job, QObject* context, Take take) {
        // Never a file beside the key store, whatever QtKeychain's default.
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, context,
                         [take = std::move(take)](QKeychain::Job* finished) { take(*finished); });
        job->start();
    }
};

} // namespace

std::unique_ptr<PasswordStore> systemPasswordStore() {
    return std::make_unique<SystemPasswordStore>();
}
