#pragma once

#include "publish/password_store.h"

// The publishing libraries' key store (see PublishLibraries): QtKeychain's.
std::unique_ptr<PasswordStore> keychainPasswordStore();
// Whether the system has a key store to ask; each system's answer in a file of its own.
bool systemHasKeyStore();
