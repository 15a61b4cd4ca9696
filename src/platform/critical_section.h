#pragma once

#include <mutex>

namespace tavrin {

// Re-entrant lock: the poll engine raises events under its lock and handlers may call
// back into locked accessors on the same thread.
class TCriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Scoped holder: locks on construction, unlocks on destruction.
class TCsLock {
public:
    explicit TCsLock(TCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~TCsLock() { cs_.Leave(); }
    TCsLock(const TCsLock&) = delete;
    TCsLock& operator=(const TCsLock&) = delete;

private:
    TCriticalSection& cs_;
};

}  // namespace tavrin
