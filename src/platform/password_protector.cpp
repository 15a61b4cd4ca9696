#include "platform/password_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/station_paths.h"
#include "platform/unique_fd.h"

namespace tavrin {
PasswordProtector::PasswordProtector(std::filesystem::path keyDirectory)
    : keyFile_(std::move(keyDirectory) / "password.key") {}

PasswordProtector::PasswordProtector() : PasswordProtector(UserConfigDirectory()) {}

namespace {

// Said once per process: the station keeps running without stored passwords, and the
// operator is asked for a password when an operation needs one.
void ReportUnreadableKey(const std::filesystem::path& keyFile) {
    static std::once_flag reported;
    std::call_once(reported, [&] {
        std::fprintf(stderr,
                     "TavrinMonitor: the password key %s cannot be read; stored passwords are "
                     "not used\n",
                     keyFile.c_str());
    });
}

}  // namespace

bool PasswordProtector::LoadKey(unsigned char* key) const {
    if (sodium_init() < 0) {
        return false;
    }
    UniqueFd fd(::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !ReadAll(fd.Get(), key, crypto_secretbox_KEYBYTES)) {
        ReportUnreadableKey(keyFile_);
        return false;
    }
    return true;
}

bool PasswordProtector::LoadOrCreateKey(unsigned char* key) const {
    if (sodium_init() < 0) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(keyFile_.parent_path(), error);
    ::chmod(keyFile_.parent_path().c_str(), 0700);
    // O_EXCL: when two processes race, the loser reads the winner's key. One attempt each
    // way: a name that exists but cannot be read (a dangling link, a key owned by someone
    // else) is not a race and will not get better by trying again.
    int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST && LoadKey(key);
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
    // Opening a password only reads the key: a station that was never asked to store a
    // password leaves no key behind.
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key)) {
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
