#pragma once

#include <QString>

#include <optional>

namespace kalvor::platform {

// Passwords kept in the desktop's keyring, under the service "Kalvor". A keyring that asks the
// user (locked, or being created) is waited for as long as it takes, with the event loop turning.
class PasswordStore {
public:
    enum class Outcome {
        Kept,      // in the keyring
        Refused,   // the keyring exists but did not keep it (the user cancelled or denied)
        NoKeyring, // no keyring service exists at all
    };
    // What a keyring's error code means for a password to remember (QKeychain::Error values). Some
    // keyring libraries report a missing service as an unknown error: that counts as no keyring
    // where the session bus offers no secret service.
    static Outcome outcomeOf(int keychainError, bool keyringOnBus);
    // Whether the session bus has, or can start, a keyring service (Secret Service or KWallet).
    static bool keyringOnBus();

    // The password kept for the key; nothing when there is none or no keyring answers.
    static std::optional<QString> read(const QString& key);
    static Outcome write(const QString& key, const QString& password);
    // Forgets the password kept for the key, if any.
    static void remove(const QString& key);
};

} // namespace kalvor::platform
