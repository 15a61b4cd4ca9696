#include "platform/station_directory_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

using Result = StationDirectoryLock::Result;

TEST(StationDirectoryLock, OneHolderPerDirectoryUntilReleased) {
    test::TempDir dir;
    test::TempDir other;
    StationDirectoryLock first;
    StationDirectoryLock second;
    StationDirectoryLock elsewhere;
    ASSERT_EQ(first.Take(dir.Path()), Result::kTaken) << first.Error();
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(second.Take(dir.Path()), Result::kHeld);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(elsewhere.Take(other.Path()), Result::kTaken);

    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(second.Take(dir.Path()), Result::kTaken);
    EXPECT_EQ(first.Take(dir.Path()), Result::kHeld);
}

TEST(StationDirectoryLock, AMissingDirectoryIsAFailureThatSaysWhere) {
    test::TempDir dir;
    StationDirectoryLock lock;
    EXPECT_EQ(lock.Take(dir / "gone"), Result::kFailed);
    EXPECT_NE(lock.Error().find("gone/station.lock"), std::string::npos) << lock.Error();
    EXPECT_FALSE(lock.Held());
}

// The desktop starts a new station of itself to apply settings: the program it starts must
// not keep the lock of the one that ends.
TEST(StationDirectoryLock, AProgramStartedByTheHolderDoesNotKeepTheLock) {
    test::TempDir dir;
    auto holder = std::make_unique<StationDirectoryLock>();
    ASSERT_EQ(holder->Take(dir.Path()), Result::kTaken);
    // The end of file on this pipe says the child has run exec (or died).
    int execed[2];
    ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(execed[1]);
    char byte = 0;
    ASSERT_EQ(read(execed[0], &byte, 1), 0);
    close(execed[0]);
    holder.reset();
    StationDirectoryLock next;
    const Result result = next.Take(dir.Path());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(result, Result::kTaken);
}

}  // namespace
}  // namespace tavrin
