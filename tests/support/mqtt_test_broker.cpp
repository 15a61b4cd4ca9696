/*
 * Runs a private mosquitto process for tests, together with a libmosquitto client that records
 * what the broker delivers. TestBroker::Start writes a configuration, launches the program through
 * ChildProcess and watches both the log file and the port until the broker is up. ChildProcess
 * holds pid_ at -1 while it has no child to reap, which makes Kill repeatable. TestSubscriber's
 * callbacks run on the library's thread and share messages_ and subscribed_ with the test's thread
 * under lock_, waking waiters through changed_.
 */
#include "support/mqtt_test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavrin::test {

namespace {

using namespace std::chrono_literals;

// Binds with port 0 so that the kernel picks an unused port, then reads the number back with
// getsockname. Closing the socket leaves the port unreserved until the caller's program binds it.
// Returns 0 when no port could be bound.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Tries the TCP handshake only: the connection is closed at once and no MQTT packet is sent.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

// Directories are tried in order, so a match on the PATH wins over the two appended ones. Empty
// elements, such as the leading one an unset PATH leaves, are skipped.
std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/local/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    // pid_ has room for one child, so a child still held is killed and reaped first.
    Kill();
    // O_APPEND keeps the output of earlier runs, which TestBroker::Start counts on when it
    // searches past the old length. O_CLOEXEC closes this descriptor on exec, but the copies dup2
    // makes for stdout and stderr stay open in the program.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) {
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execv finds the end of the arguments by this null pointer. It does not search the PATH,
        // so argv[0] has to be a path already.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out);
    // True says only that the fork worked: a program that cannot be executed shows up later as
    // exit status 127.
    return pid_ > 0;
}

void ChildProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // After the reap the system may give the number to another process, so it must not be
        // signalled again.
        pid_ = -1;
    }
}

bool ChildProcess::Signal(int signalNumber) {
    return pid_ > 0 && ::kill(pid_, signalNumber) == 0;
}

int ChildProcess::Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = -1;
    // A child ended by a signal has no exit status and gives -1, as a missing child does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child runs, its pid once it has ended and -1 on
        // an error; a missing child is handled like the error. A limit of 0 ms therefore polls
        // once and returns without sleeping.
        const pid_t ended = pid_ > 0 ? ::waitpid(pid_, &status, WNOHANG) : -1;
        if (ended != 0) {
            pid_ = -1;
            return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    ChildProcess child;
    return child.Start(argv, log) ? child.Wait() : -1;
}

void TestBroker::WriteConfig() const {
    std::ofstream out(dir_ / "mosquitto.conf");
    out << "listener " << port_ << " 127.0.0.1\n";
    // Retained messages and sessions live in memory only, so a restarted broker begins without
    // them.
    out << "persistence false\n";
    if (passwords_) {
        out << "allow_anonymous false\npassword_file " << passwords_->string() << "\n";
    } else {
        out << "allow_anonymous true\n";
    }
    if (tls_) {
        out << "cafile " << tls_->caFile.string() << "\ncertfile " << tls_->certFile.string()
            << "\nkeyfile " << tls_->keyFile.string() << "\n";
    }
    // Started by root, the broker would become the user "mosquitto" and lose the test's files.
    if (const passwd* user = ::getpwuid(::geteuid())) {
        out << "user " << user->pw_name << "\n";
    }
}

bool TestBroker::Start() {
    // A port found free can be taken by another test's socket before the broker binds it:
    // the broker then ends at once, and a new port is tried (not on a restart, whose port the
    // publisher under test keeps).
    const bool ownPort = port_ == 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (port_ == 0) {
            port_ = FreeLoopbackPort();
        }
        WriteConfig();
        // The log grows across starts, so its length now marks where this run's output begins; a
        // "running" line of an earlier run must not count.
        const std::string logBefore = Log();
        if (!process_.Start({FindProgram("mosquitto"), "-c", (dir_ / "mosquitto.conf").string()},
                            dir_ / "broker.log")) {
            return false;
        }
        // 500 rounds with a pause of 10 ms give the broker at least 5 s to come up.
        for (int i = 0; i < 500; ++i) {
            if (process_.WaitFor(0ms).has_value()) {
                break;  // ended: its port was not free after all
            }
            // Its own "running" line, not only something that accepts on the port.
            if (Log().find(" running", logBefore.size()) != std::string::npos && Accepts(port_)) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Reached after an early end as well as after the time ran out; in the first case WaitFor
        // has already cleared the pid and this does nothing.
        process_.Kill();
        if (!ownPort) {
            return false;
        }
        // Makes the next round pick a new port. After the third round it also lets a later Start
        // choose a port of its own again.
        port_ = 0;
    }
    return false;
}

// Reads the whole file anew at each call; a file that does not exist yet gives an empty string.
std::string TestBroker::Log() const {
    std::ifstream in(dir_ / "broker.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TestSubscriber::TestSubscriber() {
    mosquitto_lib_init();
    // With a null id and a clean session the library makes up the client id. `this` comes back to
    // the static callbacks as `self`.
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(client_, &TestSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(client_, &TestSubscriber::OnSubscribe);
}

TestSubscriber::~TestSubscriber() {
    mosquitto_disconnect(client_);
    // The network thread has to be gone before the client is freed and before the members its
    // callbacks use are destroyed.
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

bool TestSubscriber::Subscribe(int port, const std::string& filter, const Options& options) {
    if (!options.caFile.empty() &&
        mosquitto_tls_set(client_, options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS) {
        return false;
    }
    if (!options.user.empty()) {
        mosquitto_username_pw_set(client_, options.user.c_str(), options.password.c_str());
    }
    // TLS and the login are set above because they take effect on connecting. Replies are handled
    // once loop_start runs the thread.
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_subscribe(client_, nullptr, filter.c_str(), 1) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    std::unique_lock hold(lock_);
    // The predicate also covers a confirmation that came before this wait began. A broker that
    // refuses the login never confirms, so false then comes after the full 5 s.
    return changed_.wait_for(hold, 5s, [&] { return subscribed_; });
}

std::vector<TestSubscriber::Message> TestSubscriber::Messages() const {
    std::lock_guard hold(lock_);
    return messages_;
}

std::vector<std::string> TestSubscriber::Payloads(const std::string& topic) const {
    std::lock_guard hold(lock_);
    std::vector<std::string> payloads;
    for (const Message& m : messages_) {
        if (m.topic == topic) {
            payloads.push_back(m.payload);
        }
    }
    return payloads;
}

void TestSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard hold(subscriber->lock_);
    // The library frees the message after the callback, so topic and payload are copied. The
    // payload has no terminating null, hence the explicit length.
    subscriber->messages_.push_back({message->topic,
                                     std::string(static_cast<const char*>(message->payload),
                                                 static_cast<size_t>(message->payloadlen)),
                                     message->retain});
    subscriber->changed_.notify_all();
}

void TestSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard hold(subscriber->lock_);
    subscriber->subscribed_ = true;
    subscriber->changed_.notify_all();
}

}  // namespace tavrin::test
