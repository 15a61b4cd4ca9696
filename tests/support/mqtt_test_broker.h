#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace tavrin::test {

// The broker program: on the PATH, or where Debian installs it (/usr/sbin is not on every
// user's PATH). Empty when it is not installed.
std::string FindProgram(const std::string& name);

// A child process started with execv; killed (SIGKILL) and reaped when it goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // stdout and stderr go to `log` (appended).
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& log);
    void Kill();
    // Sends it a signal; false when it is not running.
    bool Signal(int signalNumber);
    // Waits for it to end by itself; its exit status, -1 when it did not exit normally.
    int Wait();
    // The same, for `limit` at most; none (and still running) when it did not end by then.
    std::optional<int> WaitFor(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

// Runs a program to its end; its exit status (-1 when it could not be run).
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log);

// A mosquitto of the test's own on a free loopback port, with a generated configuration:
// anonymous, or with a password file, optionally TLS.
class TestBroker {
public:
    struct Tls {
        std::filesystem::path caFile, certFile, keyFile;
    };

    explicit TestBroker(std::filesystem::path dir) : dir_(std::move(dir)) {}

    void RequirePassword(const std::filesystem::path& passwordFile) { passwords_ = passwordFile; }
    void UseTls(const Tls& tls) { tls_ = tls; }

    // Starts it (on the same port after the first start) and waits until it accepts.
    bool Start();
    void Kill() { process_.Kill(); }
    int Port() const { return port_; }
    std::string Log() const;

private:
    void WriteConfig() const;

    std::filesystem::path dir_;
    std::optional<std::filesystem::path> passwords_;
    std::optional<Tls> tls_;
    int port_ = 0;
    ChildProcess process_;
};

// A client of the test that subscribes to a filter and keeps what arrives, on libmosquitto's
// own thread.
class TestSubscriber {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained;
    };
    struct Options {
        std::string user, password, caFile;
    };

    TestSubscriber();
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    // Connects and subscribes; true once the broker confirmed the subscription.
    bool Subscribe(int port, const std::string& filter, const Options& options = {});

    // Waits (5 s at most) until `done` holds for the messages so far.
    template <typename Done>
    bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, limit, [&] { return done(messages_); });
    }
    std::vector<Message> Messages() const;
    // The payloads that arrived on `topic`, in order.
    std::vector<std::string> Payloads(const std::string& topic) const;

private:
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);

    mosquitto* client_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

}  // namespace tavrin::test
