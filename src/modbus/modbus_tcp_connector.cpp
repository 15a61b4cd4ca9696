/*
 * Carries frames over TCP connections that are opened when first needed and kept until a failed
 * send, Flush or Close drops them. Units registered with the same ip and port share one Endpoint
 * and thus one socket. Write connects if necessary, notes the time in requestTick and sends; the
 * Reads that follow share one receive allowance counted from that tick. endpoints_ owns the
 * Endpoints, and unitMap_ only points to them.
 */
#include "modbus/modbus_tcp_connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tavrin {
namespace {

bool SetTimeout(int fd, int option, int milliseconds) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us; a total of 0 would mean no time limit to the socket.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) {
        return false;
    }
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

UniqueFd NewSocket(const ModbusTcpTimeouts& timeouts) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    int noDelay = 1;
    if (!fd.Valid() || !SetTimeout(fd.Get(), SO_RCVTIMEO, timeouts.receiveMs) ||
        !SetTimeout(fd.Get(), SO_SNDTIMEO, timeouts.sendMs) ||
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) != 0) {
        return UniqueFd();
    }
    return fd;
}

// Waits for a non-blocking connect to finish within timeoutMs; true when it succeeded. A
// readable wakeFd gives up at once.
bool FinishConnect(int fd, int timeoutMs, int wakeFd) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd entries[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    int ready;
    do {
        // The time left is worked out afresh after a signal, so EINTR cannot stretch the wait past
        // the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ready = ::poll(entries, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    } while (ready == -1 && errno == EINTR);
    if (ready <= 0 || (entries[1].revents & POLLIN) != 0) {
        return false;
    }
    // A socket turns writable after a refused connect as well; SO_ERROR tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

ModbusTcpConnector::ModbusTcpConnector(ModbusTcpTimeouts timeouts, Clock& clock,
                                       const WaitInterrupt* interrupt)
    : timeouts_(timeouts), clock_(clock), interrupt_(interrupt) {}

ModbusTcpConnector::~ModbusTcpConnector() {
    Close();
}

bool ModbusTcpConnector::AddTcpEndpoint(uint8_t unit, uint32_t ip, uint16_t port) {
    if (unitMap_.contains(unit)) {
        return false;
    }
    Endpoint* shared = nullptr;
    for (const auto& endpoint : endpoints_) {
        if (endpoint->ip == ip && endpoint->port == port) {
            shared = endpoint.get();
            break;
        }
    }
    if (shared == nullptr) {
        // Endpoints are allocated one by one, so the pointers in unitMap_ stay good when the
        // vector grows.
        endpoints_.push_back(std::make_unique<Endpoint>());
        shared = endpoints_.back().get();
        shared->ip = ip;
        shared->port = port;
    }
    unitMap_[unit] = shared;
    return true;
}

bool ModbusTcpConnector::IsConnected(uint8_t unit) const {
    const Endpoint* endpoint = Lookup(unit);
    return endpoint != nullptr && endpoint->socket.Valid();
}

ModbusTcpConnector::Endpoint* ModbusTcpConnector::Lookup(uint8_t unit) const {
    auto found = unitMap_.find(unit);
    if (found == unitMap_.end()) {
        // Unit 0 stands in for unregistered units: with 0 and 5 registered, unit 7 uses the
        // endpoint of 0.
        found = unitMap_.find(0);
    }
    return found == unitMap_.end() ? nullptr : found->second;
}

ModbusTcpConnector::Endpoint* ModbusTcpConnector::Connected(uint8_t unit) {
    Endpoint* endpoint = Lookup(unit);
    if (endpoint == nullptr || (!endpoint->socket.Valid() && !Connect(*endpoint))) {
        return nullptr;
    }
    return endpoint;
}

bool ModbusTcpConnector::Connect(Endpoint& endpoint) const {
    UniqueFd fd = NewSocket(timeouts_);
    // Non-blocking mode is only for the connect, so that connectMs and the interrupt can end it.
    // Blocking mode comes back afterwards, which lets send wait up to its own timeout.
    if (!fd.Valid() || !SetNonBlocking(fd.Get(), true)) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.ip);
    int rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // An interrupted non-blocking connect goes on in the background, like one in progress.
    bool connected = rc == 0 || errno == EISCONN ||
                     ((errno == EINPROGRESS || errno == EINTR) &&
                      FinishConnect(fd.Get(), timeouts_.connectMs, WakeFd()));
    if (!connected || !SetNonBlocking(fd.Get(), false)) {
        return false;
    }
    endpoint.socket = std::move(fd);
    // Gives a Read that had to connect by itself the full receive time.
    endpoint.requestTick = clock_.TickCount();
    return true;
}

// Closes the connection for every unit that shares the endpoint but keeps the registration, so the
// next Write or Read connects again.
void ModbusTcpConnector::Drop(Endpoint& endpoint) {
    if (endpoint.socket.Valid()) {
        ::shutdown(endpoint.socket.Get(), SHUT_RDWR);
        endpoint.socket.Reset();
    }
}

void ModbusTcpConnector::Close() {
    // The map goes first, because its pointers refer to Endpoints freed below. Units must be added
    // again after this.
    unitMap_.clear();
    for (auto& endpoint : endpoints_) {
        Drop(*endpoint);
    }
    endpoints_.clear();
}

bool ModbusTcpConnector::Write(uint8_t unit, const uint8_t* bytes, size_t length) {
    Endpoint* endpoint = Connected(unit);
    if (endpoint == nullptr) {
        return false;
    }
    // Taken after connecting, so a slow connect does not use up the time for the answer.
    endpoint->requestTick = clock_.TickCount();
    size_t sent = 0;
    while (sent < length) {
        ssize_t count = RetryOnEintr([&] {
            return ::send(endpoint->socket.Get(), bytes + sent, length - sent, MSG_NOSIGNAL);
        });
        // Part of the frame may already be out, and a new frame behind it would be misread, so the
        // connection goes.
        if (count <= 0) {
            Drop(*endpoint);
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

bool ModbusTcpConnector::Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) {
    received = 0;
    Endpoint* endpoint = Connected(unit);
    if (endpoint == nullptr) {
        return false;
    }
    const int fd = endpoint->socket.Get();
    const auto receiveMs = static_cast<uint32_t>(std::max(timeouts_.receiveMs, 0));
    // With receiveMs 1000 and 50 ms gone since the request, 950 ms remain; once the time is used
    // up, Read takes only what has already arrived.
    const uint32_t waited = TicksSince(endpoint->requestTick, clock_.TickCount());
    if (clock_.WaitForInput(fd, waited < receiveMs ? receiveMs - waited : 0, WakeFd()) <= 0) {
        return false;
    }
    ssize_t count = RetryOnEintr([&] { return ::recv(fd, buffer, maxLength, MSG_DONTWAIT); });
    if (count < 0) {
        return false;
    }
    received = static_cast<size_t>(count);
    return true;
}

InputWait ModbusTcpConnector::WaitReadable(uint8_t unit, uint32_t timeoutMs) {
    const Endpoint* endpoint = Lookup(unit);
    // With no connection there is nothing to wait on; the Read that follows tries to connect and
    // reports the outcome.
    if (endpoint == nullptr || !endpoint->socket.Valid()) {
        return InputWait::kReadable;
    }
    // An interrupted wait reads as input: the read that follows fails at once.
    return clock_.WaitForInput(endpoint->socket.Get(), timeoutMs, WakeFd()) == 0
               ? InputWait::kTimedOut
               : InputWait::kReadable;
}

// Closes the connection instead of reading out old bytes, so an answer still on its way cannot
// reach the next exchange. Lookup, unlike Connected, does not open a connection just to drop it.
void ModbusTcpConnector::Flush(uint8_t unit) {
    Endpoint* endpoint = Lookup(unit);
    if (endpoint != nullptr) {
        Drop(*endpoint);
    }
}

}  // namespace tavrin
