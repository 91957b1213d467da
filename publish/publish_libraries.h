#pragma once

#include "publish/broker_client.h"

#include <memory>

class PasswordStore;
class QObject;

// The part of publishing that needs the libraries of the network and the key store (the
// Eclipse Mosquitto client, OpenSSL, QtKeychain and the session bus): a module of its own,
// which the terminal loads only once it connects to a broker or asks the key store, so
// that a terminal that does not publish never loads them. Made by the module, used through
// virtual calls alone.
class PublishLibraries {
public:
    virtual ~PublishLibraries() = default;
    // A connection to the broker, a child of parent that tells listener; parent outlives it.
    virtual BrokerClient* client(BrokerClient::Params params, BrokerClient::Listener& listener,
                                 QObject* parent) const = 0;
    // The system's key store (see PasswordStore).
    virtual std::unique_ptr<PasswordStore> passwordStore() const = 0;
};

// The module, loaded the first time it is asked for, from any thread; none when it can't
// be loaded, with why in words in error.
const PublishLibraries* publishLibraries(QString& error);

// The name of the module's one exported function, which returns its PublishLibraries.
inline constexpr char kPublishLibrariesEntry[] = "hx711PublishLibraries";
