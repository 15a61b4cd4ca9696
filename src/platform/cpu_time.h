#pragma once

#include <ctime>

namespace tavrin {

// The CPU time a clock has counted, in seconds: CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID
// or another thread's clock (pthread_getcpuclockid); 0 when it cannot be read.
inline double CpuSeconds(clockid_t clock) {
    timespec spent{};
    if (clock_gettime(clock, &spent) != 0) {
        return 0;
    }
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

}  // namespace tavrin
