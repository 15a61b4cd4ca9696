#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tavrin {

// Replaces the file's whole content: the bytes go to "<path>.tmp", are flushed to the disk and
// renamed over the file, so a crash or a power cut leaves either the old or the new content,
// never half of it. A new file gets `mode` (less the umask). False when anything failed; the
// old file is then untouched, and `error`, when given, gets the errno of the call that failed
// (a full disk shows as ENOSPC there, whatever the clean-up did after it).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                           int* error = nullptr);

}  // namespace tavrin
