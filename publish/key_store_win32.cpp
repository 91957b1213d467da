#include "publish/keychain_password_store.h"

bool systemHasKeyStore() {
    // Every Windows has its Credential Manager.
    return true;
}
