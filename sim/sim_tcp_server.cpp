/*
 * Turns the bytes that arrive on TCP connections into calls of a plant and sends the framed
 * answers back at set times, so late, split or dropped answers can be produced. Start prepares the
 * listening socket and the wake pipe before it launches the thread. In a round of Run a readable
 * client goes through ReadInput and ServeRequests, which queues timed pieces in Client::output,
 * and SendDue then writes those whose time has come. The client records are local to Run, so they
 * need no lock.
 */
#include "sim_tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <vector>

#include "sim_answer_framing.h"

namespace tavrin {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kPieceGap = std::chrono::milliseconds(20);

std::chrono::milliseconds PieceGap(const SimAnswer& answer) {
    return answer.pieceGapMs > 0 ? std::chrono::milliseconds(answer.pieceGapMs) : kPieceGap;
}

// One piece of an answer, held back until due. bytes shrinks from the front when the socket takes
// only part of it.
struct Outgoing {
    SteadyClock::time_point due;
    std::vector<uint8_t> bytes;
};

struct Client {
    int fd = -1;
    std::vector<uint8_t> input;
    std::deque<Outgoing> output;
    // Set when no more requests will be served; Run closes the connection once output is empty.
    bool closing = false;
};

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Serves whatever whole requests are in the client's input buffer.
void ServeRequests(SimPlant& plant, Client& client, uint8_t unknownUnit) {
    // Bytes of complete frames are counted here and erased once after the loop, so a partial frame
    // stays at the start of input for the next read.
    size_t used = 0;
    while (!client.closing) {
        SimRequestFrame request;
        SimFrameStatus status =
            SimParseTcpRequest(client.input.data() + used, client.input.size() - used, request);
        if (status == SimFrameStatus::kIncomplete) {
            break;
        }
        if (status == SimFrameStatus::kInvalid) {
            client.closing = true;  // no way to find the next frame in a TCP stream
            break;
        }
        used += request.frameLength;
        SimAnswer answer = plant.Exchange(request.unit, request.pdu);
        if (answer.dropConnection) {
            client.closing = true;
            // Answers still queued for earlier requests are discarded too, so Run closes the
            // connection in the same round.
            client.output.clear();
            break;
        }
        // With delayMs 100 and pieceGapMs 0, two pieces fall due 100 ms and 120 ms from now.
        auto due = SteadyClock::now() + std::chrono::milliseconds(answer.delayMs);
        for (auto& piece : SimFrameAnswer(SimFraming::kTcp, request, answer, unknownUnit)) {
            client.output.push_back({due, std::move(piece)});
            due += PieceGap(answer);
        }
    }
    client.input.erase(client.input.begin(), client.input.begin() + used);
}

// Sends the pieces that are due; false when the connection broke.
bool SendDue(Client& client) {
    auto now = SteadyClock::now();
    // Only the front piece is looked at, so a delayed answer also holds back those queued behind
    // it and the answers keep the order of their requests.
    while (!client.output.empty() && client.output.front().due <= now) {
        auto& piece = client.output.front().bytes;
        ssize_t sent = send(client.fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            // A full socket buffer or a signal is no failure: the piece stays at the front for a
            // later round.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        piece.erase(piece.begin(), piece.begin() + sent);
        if (!piece.empty()) {
            return true;
        }
        client.output.pop_front();
    }
    return true;
}

bool ReadInput(Client& client) {
    uint8_t buffer[1024];
    ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    if (got == 0) {
        return false;
    }
    client.input.insert(client.input.end(), buffer, buffer + got);
    // The size is taken before ServeRequests removes what it can use; above 65536 bytes the client
    // is dropped.
    return client.input.size() <= 65536;
}

// Output already due waits for the socket to take it (POLLOUT), not for a time-out: a
// client that does not read would otherwise make the loop spin.
bool OutputDue(const Client& client, SteadyClock::time_point now) {
    return !client.output.empty() && client.output.front().due <= now;
}

int PollTimeout(const std::list<Client>& clients) {
    int timeout = -1;
    auto now = SteadyClock::now();
    for (const Client& client : clients) {
        if (!client.output.empty() && !OutputDue(client, now)) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                client.output.front().due - now);
            // The cast drops the fraction, so 1 is added to avoid waking before the piece is due:
            // 3.7 ms gives 4.
            int ms = wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
    }
    return timeout;
}

}  // namespace

bool SimTcpServer::Start(const std::string& host, uint16_t port, std::string& error) {
    if (thread_.joinable()) {
        error = "already running";
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "bad IPv4 address '" + host + "'";
        return false;
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof addr;
    // getsockname puts the port actually bound into addr, which matters when port is 0.
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + strerror(errno);
        CloseFd(listenFd_);
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + strerror(errno);
        CloseFd(listenFd_);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    host_ = host;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimTcpServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    char byte = 1;
    while (write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
    }
    // The thread polls these descriptors, so they are closed only after it has ended.
    thread_.join();
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    CloseFd(listenFd_);
}

void SimTcpServer::Run() {
    std::list<Client> clients;
    for (;;) {
        std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        const auto now = SteadyClock::now();
        for (const Client& client : clients) {
            fds.push_back({client.fd,
                           static_cast<short>(POLLIN | (OutputDue(client, now) ? POLLOUT : 0)), 0});
        }
        int ready = poll(fds.data(), fds.size(), PollTimeout(clients));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                SetNonBlocking(fd);
                int yes = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                clients.push_back(Client{fd, {}, {}, false});
                ++accepted_;
            }
        }
        // The first two entries are the pipe and the listener, so client k stands at k + 2. i
        // advances even when a client is erased, which keeps the two lists in step; a client
        // accepted in this round lies past the end of fds and is not read until the next.
        size_t i = 2;
        for (auto it = clients.begin(); it != clients.end(); ++i) {
            Client& client = *it;
            bool alive = true;
            if (i < fds.size() && fds[i].fd == client.fd &&
                (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                alive = ReadInput(client);
                ServeRequests(plant_, client, unknownUnit_);
            }
            // SendDue runs for clients without events as well, since a delayed piece comes due by
            // time-out.
            alive = alive && SendDue(client) && !(client.closing && client.output.empty());
            if (!alive) {
                CloseFd(client.fd);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Client& client : clients) {
        CloseFd(client.fd);
    }
}

}  // namespace tavrin
