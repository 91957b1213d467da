#include "publish/keychain_password_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

bool systemHasKeyStore() {
    // QtKeychain asks the Secret Service (GNOME's keyring, KeePassXC, ...) or KDE's wallet
    // over the session bus; without either it only fails with an unknown error.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QStringList services = bus.interface()->registeredServiceNames().value();
    services += bus.interface()->activatableServiceNames().value();
    for (const char* store : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd"})
        if (services.contains(QLatin1String(store)))
            return true;
    return false;
}
