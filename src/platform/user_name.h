#pragma once

#include <string>

namespace tavrin {

// The login name of the user the station runs as, for the station journal's "who": the
// account's name, else $LOGNAME or $USER, else the numeric user id.
std::string DesktopUserName();

}  // namespace tavrin
