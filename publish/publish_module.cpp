// The publishing libraries' module: the one function it exports gives the terminal what
// needs the libraries of the network and the key store (see PublishLibraries).

#include "publish/keychain_password_store.h"
#include "publish/mosquitto_client.h"
#include "publish/publish_libraries.h"

namespace {

class ModuleLibraries : public PublishLibraries {
public:
    BrokerClient* client(BrokerClient::Params params, BrokerClient::Listener& listener,
                         QObject* parent) const override {
        return new MosquittoClient(std::move(params), listener, parent);
    }

    std::unique_ptr<PasswordStore> passwordStore() const override {
        return keychainPasswordStore();
    }
};

} // namespace

// Named as kPublishLibrariesEntry says.
extern "C" Q_DECL_EXPORT const PublishLibraries* hx711PublishLibraries() {
    static const ModuleLibraries libraries{};
    return &libraries;
}
