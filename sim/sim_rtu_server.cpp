/*
 * Runs a serial line on a pseudo-terminal and answers the requests that arrive on it. Start opens
 * both ends, makes a wake pipe and then launches one thread, whose loop gathers bytes, cuts
 * complete frames off the front, passes each to the plant and queues the framed pieces with a due
 * time. Poll timeouts drive both the delayed output and the dropping of stale input. MakeLink
 * needs the path that Start fills in, and Stop wakes and joins the thread before it closes the
 * descriptors that both sides use.
 */
#include "sim_rtu_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "sim_answer_framing.h"

namespace tavrin {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Bytes that do not complete a frame within this gap are line noise and are dropped.
constexpr auto kFrameGap = std::chrono::milliseconds(50);
constexpr auto kPieceGap = std::chrono::milliseconds(20);

// A gap of zero or less in the answer means that none was set, so the default applies.
std::chrono::milliseconds PieceGap(const SimAnswer& answer) {
    return answer.pieceGapMs > 0 ? std::chrono::milliseconds(answer.pieceGapMs) : kPieceGap;
}

struct Outgoing {
    SteadyClock::time_point due;
    std::vector<uint8_t> bytes;
};

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    // A write may take only part of the buffer, so the loop goes on from `done`. A full queue on
    // the non-blocking master ends it early and the rest is dropped.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nobody reads the line; the answer is lost, as on a wire
        }
        done += static_cast<size_t>(n);
    }
}

int MillisecondsUntil(SteadyClock::time_point due) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now());
    // The cast cuts off the fraction, so one is added: 4.7 ms gives 5. With 4, poll would wake
    // before the piece is due and the loop would spin on short timeouts.
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
}

}  // namespace

bool SimRtuServer::Start(std::string& error) {
    if (thread_.joinable()) {
        error = "already running";
        return false;
    }
    masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd_ < 0 || grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
        // The text is built before CloseFd runs, because close may change errno.
        error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
        CloseFd(masterFd_);
        return false;
    }
    char name[128];
    if (ptsname_r(masterFd_, name, sizeof name) != 0) {
        error = "ptsname failed";
        CloseFd(masterFd_);
        return false;
    }
    slavePath_ = name;
    // Never block the line thread on a full queue when nobody reads the slave side.
    fcntl(masterFd_, F_SETFL, fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    slaveFd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slaveFd_ < 0 || tcgetattr(slaveFd_, &tio) != 0) {
        error = "cannot open " + slavePath_ + ": " + strerror(errno);
        CloseFd(slaveFd_);
        CloseFd(masterFd_);
        return false;
    }
    cfmakeraw(&tio);  // no echo, no line editing: the line carries binary frames
    tcsetattr(slaveFd_, TCSANOW, &tio);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + strerror(errno);
        CloseFd(slaveFd_);
        CloseFd(masterFd_);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Started last: Run reads the descriptors without a lock, so they must all be set by now.
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool SimRtuServer::MakeLink(const std::string& linkPath, std::string& error) {
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone is still found and replaced.
    if (lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            error = linkPath + " exists and is not a symbolic link";
            return false;
        }
        unlink(linkPath.c_str());
    }
    if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
        error = "cannot link " + linkPath + ": " + strerror(errno);
        return false;
    }
    linkPath_ = linkPath;
    return true;
}

void SimRtuServer::Stop() {
    if (thread_.joinable()) {
        char byte = 1;
        // The value of the byte does not matter, since Run ends as soon as the pipe is readable.
        // The join must come before the closes below, or poll would lose its descriptors while in
        // use.
        while (write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (!linkPath_.empty()) {
        unlink(linkPath_.c_str());
        linkPath_.clear();
    }
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    CloseFd(slaveFd_);
    CloseFd(masterFd_);
}

void SimRtuServer::Run() {
    std::vector<uint8_t> input;
    SteadyClock::time_point lastByte = SteadyClock::now();
    std::deque<Outgoing> output;
    for (;;) {
        // With no output and no input pending the thread blocks until a byte or the wake pipe
        // arrives; otherwise the nearer of the two deadlines wins.
        int timeout = output.empty() ? -1 : MillisecondsUntil(output.front().due);
        if (!input.empty()) {
            int gap = MillisecondsUntil(lastByte + kFrameGap);
            timeout = timeout < 0 ? gap : std::min(timeout, gap);
        }
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {masterFd_, POLLIN, 0}};
        // An interrupted poll leaves both revents at the zero set above, so the pass goes on as if
        // it had timed out.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            uint8_t buffer[512];
            ssize_t got = read(masterFd_, buffer, sizeof buffer);
            if (got > 0) {
                input.insert(input.end(), buffer, buffer + got);
                lastByte = SteadyClock::now();
            }
        }
        // One read can bring several requests, or just part of one, so parsing repeats until the
        // rest is incomplete or invalid. It also runs after a timeout, which is how a stale
        // fragment gets dropped.
        for (;;) {
            SimRequestFrame request;
            SimFrameStatus status = SimParseRtuRequest(input.data(), input.size(), request);
            if (status == SimFrameStatus::kInvalid) {
                input.clear();  // a broken frame: wait for the line to go quiet and resync
                break;
            }
            if (status == SimFrameStatus::kIncomplete) {
                if (!input.empty() && SteadyClock::now() - lastByte >= kFrameGap) {
                    input.clear();
                }
                break;
            }
            input.erase(input.begin(), input.begin() + request.frameLength);
            SimAnswer answer = plant_.Exchange(request.unit, request.pdu);
            auto due = SteadyClock::now() + std::chrono::milliseconds(answer.delayMs);
            // With a delay of 100 ms and two pieces at the default gap, the pieces are due after
            // 100 and 120 ms. The queue is served strictly in order, so a later answer waits
            // behind an earlier one even if its own delay is shorter.
            for (auto& piece : SimFrameAnswer(SimFraming::kRtu, request, answer)) {
                output.push_back({due, std::move(piece)});
                due += PieceGap(answer);
            }
        }
        while (!output.empty() && output.front().due <= SteadyClock::now()) {
            WriteAll(masterFd_, output.front().bytes);
            output.pop_front();
        }
    }
}

}  // namespace tavrin
