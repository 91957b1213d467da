/*
 * Hands each password request to the key store that the publishing module supplies, loading the
 * module on the first one. Without a store, read and write still answer, with noStore set and the
 * loader's words as the error.
 */
#include "publish/password_store.h"

#include "publish/publish_libraries.h"

#include <QObject>
#include <QTimer>

namespace {

// Asks the module's key store, which is loaded only once a password is read, kept or
// forgotten.
class SystemPasswordStore : public PasswordStore {
public:
    void read(const QString& key, QObject* context, Done done) override {
        if (PasswordStore* store = loaded())
            store->read(key, context, std::move(done));
        else
            answerNoStore(context, std::move(done));
    }

    void write(const QString& key, const QString& password, QObject* context, Done done) override {
        if (PasswordStore* store = loaded())
            store->write(key, password, context, std::move(done));
        else
            answerNoStore(context, std::move(done));
    }

    void remove(const QString& key) override {
        if (PasswordStore* store = loaded())
            store->remove(key);
    }

private:
    // Once a failed load has left its words in m_error, later calls give null without asking
    // again.
    PasswordStore* loaded() {
        if (!m_store && m_error.isEmpty())
            if (const PublishLibraries* libraries = publishLibraries(m_error))
                m_store = libraries->passwordStore();
        return m_store.get();
    }

    // The zero timer answers from the event loop, so done runs only after the asking call has
    // returned, and not at all if context is destroyed first.
    void answerNoStore(QObject* context, Done done) const {
        QTimer::singleShot(0, context, [done = std::move(done), error = m_error] {
            done({{}, true, error});
        });
    }

    std::unique_ptr<PasswordStore> m_store;
    // Why the module could not be loaded.
    QString m_error;
};

} // namespace

std::unique_ptr<PasswordStore> systemPasswordStore() {
    return std::make_unique<SystemPasswordStore>();
}
