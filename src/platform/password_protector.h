#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// Keeps controller passwords out of the settings file in the clear. A protected value is
// kProtectedPrefix followed by base64 of a random nonce and the secretbox cipher text,
// sealed with a random key of the current user (a file created 0600 in the user's
// configuration directory on first use). Another user, or a damaged value, cannot open it.
class PasswordProtector {
public:
    static constexpr std::string_view kProtectedPrefix = "TVP1:";

    // keyDirectory: where the key file lives (the user's configuration directory by default).
    explicit PasswordProtector(std::filesystem::path keyDirectory);
    PasswordProtector();

    // The protected form; nullopt when no key could be made or read.
    std::optional<std::string> Protect(std::string_view plain) const;
    // A value without the prefix is a plain password (files written by hand or by older
    // stations) and comes back as it is; a protected value that cannot be opened gives
    // nullopt, never garbage.
    std::optional<std::string> Unprotect(std::string_view stored) const;

    static bool IsProtected(std::string_view stored) {
        return stored.starts_with(kProtectedPrefix);
    }

private:
    // Reads the existing key; never creates one. False (said once on stderr) when it
    // cannot be read.
    bool LoadKey(unsigned char* key) const;
    // Reads the key, or makes one when there is none yet.
    bool LoadOrCreateKey(unsigned char* key) const;

    std::filesystem::path keyFile_;
};

}  // namespace tavrin
