/*
 * Reads the system's clocks and waits for input with poll, for both the real and the fake clock.
 * Both WaitForInput overrides go through PollInput, which turns poll's result into the codes
 * callers test; the fake one shortens the real wait and then moves its own time.
 */
#include "platform/clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tavrin {
namespace {

// poll() ignores an entry with a negative descriptor, so wakeFd -1 waits on fd alone.
int PollInput(int fd, uint32_t milliseconds, int wakeFd) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = 0;
    do {
        // poll takes an int, and a negative time-out means no limit, so longer waits are capped at
        // INT32_MAX.
        ready = ::poll(entries, 2, static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
    } while (ready < 0 && errno == EINTR);
    // Tested first, so the wake-up wins when both descriptors are ready.
    if (ready > 0 && (entries[1].revents & POLLIN) != 0) {
        return Clock::kInputWaitInterrupted;
    }
    if (ready > 0 && (entries[0].revents & (POLLERR | POLLNVAL)) != 0) {
        return -1;
    }
    return ready;
}

}  // namespace

uint32_t SystemClock::TickCount() const {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, which gives the wrap TicksSince allows for.
    return static_cast<uint32_t>(ms);
}

int64_t SystemClock::Now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int SystemClock::WaitForInput(int fd, uint32_t milliseconds, int wakeFd) {
    return PollInput(fd, milliseconds, wakeFd);
}

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

int FakeClock::WaitForInput(int fd, uint32_t milliseconds, int wakeFd) {
    const int ready = PollInput(fd, std::min(milliseconds, kRealInputWaitMs), wakeFd);
    // Only a silent wait costs fake time: 5000 ms polls for 10 real ms, then advances by 5000.
    if (ready == 0) {
        Advance(milliseconds);
    }
    return ready;
}

}  // namespace tavrin
