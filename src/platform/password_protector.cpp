#include "platform/password_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/station_paths.h"
#include "platform/unique_fd.h"

namespace tavrin {
PasswordProtector::PasswordProtector(std::filesystem::path keyDirectory)
    : keyFile_(std::move(keyDirectory) / "password.key") {}

PasswordProtector::PasswordProtector() : PasswordProtector(UserConfigDirectory()) {}

bool PasswordProtector::LoadOrCreateKey(unsigned char* key) const {
    if (sodium_init() < 0) {
        return false;
    }
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        bool ok = ReadAll(fd, key, crypto_secretbox_KEYBYTES);
        ::close(fd);
        return ok;
    }
    std::error_code error;
    std::filesystem::create_directories(keyFile_.parent_path(), error);
    ::chmod(keyFile_.parent_path().c_str(), 0700);
    // O_EXCL: when two processes race, the loser reads the winner's key.
    fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) {
            return false;
        }
        return LoadOrCreateKey(key);
    }
    crypto_secretbox_keygen(key);
    bool ok = WriteAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(keyFile_.c_str());
    }
    return ok;
}

std::optional<std::string> PasswordProtector::Protect(std::string_view plain) const {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(key)) {
        return std::nullopt;
    }
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key);
    sodium_memzero(key, sizeof key);

    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.find('\0'));
    return std::string(kProtectedPrefix) + encoded;
}

std::optional<std::string> PasswordProtector::Unprotect(std::string_view stored) const {
    if (!IsProtected(stored)) {
        return std::string(stored);
    }
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    std::string_view text = stored.substr(kProtectedPrefix.size());
    if (text.empty()) {
        return std::nullopt;  // the prefix alone: nothing sealed
    }
    std::vector<unsigned char> sealed(text.size());
    size_t length = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(key)) {
        return std::nullopt;
    }
    size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                            sealed.data() + crypto_secretbox_NONCEBYTES,
                                            cipherLength, sealed.data(), key);
    sodium_memzero(key, sizeof key);
    if (opened != 0) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace tavrin
