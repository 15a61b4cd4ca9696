/*
 * Finds a name for the effective user, trying the account database, then the environment, then the
 * bare number, so the result is not empty.
 */
#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tavrin {

std::string DesktopUserName() {
    const uid_t uid = geteuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 4096));
    passwd entry{};
    passwd* found = nullptr;
    // A missing account also returns 0, with found left null. pw_name points into buffer, so it is
    // copied into the returned string.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    for (const char* variable : {"LOGNAME", "USER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::to_string(uid);
}

}  // namespace tavrin
