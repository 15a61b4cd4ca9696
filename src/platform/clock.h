#pragma once

#include <atomic>
#include <cstdint>

namespace tavrin {

// Millisecond ticks wrap at 2^32 and are compared by unsigned difference; calendar
// time is whole seconds since 1970 UTC. Everything that waits goes through Sleep or
// WaitForInput so that tests can pass a FakeClock and retries cost no real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t TickCount() const = 0;
    virtual int64_t Now() const = 0;
    // Calendar time in milliseconds since 1970 UTC, for records finer than a second.
    virtual int64_t NowMs() const { return Now() * 1000; }
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Waits until descriptor fd has input or `milliseconds` have passed: > 0 when it has
    // (or hung up: the read that follows tells), 0 when the time passed with nothing to
    // read, kInputWaitInterrupted when wakeFd (unless -1) became readable first, other
    // values < 0 when the descriptor is in error or the wait itself failed.
    virtual int WaitForInput(int fd, uint32_t milliseconds, int wakeFd) = 0;
    int WaitForInput(int fd, uint32_t milliseconds) { return WaitForInput(fd, milliseconds, -1); }

    static constexpr int kInputWaitInterrupted = -2;
};

// Elapsed milliseconds from `since` to `now`, correct across the 32-bit wrap.
inline uint32_t TicksSince(uint32_t since, uint32_t now) {
    return now - since;
}

class SystemClock final : public Clock {
public:
    uint32_t TickCount() const override;
    int64_t Now() const override;
    int64_t NowMs() const override;
    void Sleep(uint32_t milliseconds) override;
    using Clock::WaitForInput;
    int WaitForInput(int fd, uint32_t milliseconds, int wakeFd) override;

    static SystemClock& Instance();
};

// Time stands still until a test advances it; Sleep advances it at once. A wait for input
// looks at the real descriptor for 10 real milliseconds at most; when nothing came, the whole
// wait passes in this clock's time, so a silent peer costs its full time-out here and little
// real time. A simulator thread answering a request has the ten passes of an attempt, 100 ms
// of real time, to write its answer, which holds on a loaded machine or under a sanitizer.
class FakeClock final : public Clock {
public:
    static constexpr uint32_t kRealInputWaitMs = 10;

    explicit FakeClock(uint32_t tick = 1000, int64_t now = 1700000000)
        : tick_(tick), msOfNow_(now * 1000) {}

    uint32_t TickCount() const override { return tick_.load(); }
    int64_t Now() const override { return msOfNow_.load() / 1000; }
    int64_t NowMs() const override { return msOfNow_.load(); }
    void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }
    using Clock::WaitForInput;
    int WaitForInput(int fd, uint32_t milliseconds, int wakeFd) override;

    void Advance(uint32_t milliseconds) {
        tick_ += milliseconds;
        msOfNow_ += milliseconds;
        slept_ += milliseconds;
    }
    void SetTick(uint32_t tick) { tick_ = tick; }
    void SetNow(int64_t seconds) { msOfNow_ = seconds * 1000; }
    // Total time spent in Sleep/Advance, for tests that check waiting.
    uint64_t SleptMilliseconds() const { return slept_.load(); }

private:
    std::atomic<uint32_t> tick_;
    std::atomic<int64_t> msOfNow_;
    std::atomic<uint64_t> slept_{0};
};

}  // namespace tavrin
