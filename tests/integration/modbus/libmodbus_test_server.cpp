/*
 * Runs a libmodbus slave on one worker thread for the tests. StartTcp or StartRtu sets up the
 * context and the descriptor, then starts Run, which polls the wake pipe, the listener or serial
 * line, and the accepted clients, and passes readable ones to Serve. Serve answers from the
 * register mapping under tableMutex_, the lock SetInputRegister and HoldingRegister take on the
 * test's side. Stop has to join the thread before descriptors and mapping are released; the
 * destructor keeps that order.
 */
#include "integration/modbus/libmodbus_test_server.h"

#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tavrin::testing {

LibmodbusTestServer::LibmodbusTestServer()
    : mapping_(modbus_mapping_new(0, 0, kRegisters, kRegisters)) {
    if (::pipe(wake_) != 0) {
        // Both Start functions look at wake_[0] and refuse to start on -1, because without the
        // pipe Stop could not wake the thread.
        wake_[0] = wake_[1] = -1;
    }
}

LibmodbusTestServer::~LibmodbusTestServer() {
    Stop();
    if (ctx_ != nullptr) {
        modbus_set_socket(ctx_, -1);  // the descriptors are closed here, not by libmodbus
        modbus_free(ctx_);
    }
    modbus_mapping_free(mapping_);
    for (int fd : {wake_[0], wake_[1], listenFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool LibmodbusTestServer::StartTcp() {
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    if (ctx_ == nullptr || mapping_ == nullptr || wake_[0] < 0) {
        return false;
    }
    listenFd_ = modbus_tcp_listen(ctx_, 4);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (listenFd_ < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return false;
    }
    // Port 0 left the choice to the kernel, so the real number is known only now; it is stored
    // before the thread starts.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool LibmodbusTestServer::StartRtu(int ptyMaster, int unit) {
    // The device name is never opened: libmodbus works on the descriptor handed to it.
    ctx_ = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
    if (ctx_ == nullptr || mapping_ == nullptr || wake_[0] < 0 ||
        modbus_set_slave(ctx_, unit) != 0 || modbus_set_socket(ctx_, ptyMaster) != 0) {
        return false;
    }
    // Set before the thread starts, since Run and Serve read rtu_ without a lock.
    rtu_ = true;
    rtuFd_ = ptyMaster;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void LibmodbusTestServer::Stop() {
    if (thread_.joinable()) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    // The thread has ended by now, so clients_ needs no lock.
    for (int fd : clients_) {
        ::close(fd);
    }
    clients_.clear();
}

void LibmodbusTestServer::SetInputRegister(int index, uint16_t value) {
    std::lock_guard lock(tableMutex_);
    mapping_->tab_input_registers[index] = value;
}

uint16_t LibmodbusTestServer::HoldingRegister(int index) const {
    std::lock_guard lock(tableMutex_);
    return mapping_->tab_registers[index];
}

void LibmodbusTestServer::Run() {
    for (;;) {
        // Rebuilt each round because clients_ changes: slot 0 is the pipe, slot 1 the line or the
        // listener, clients follow from slot 2.
        std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}};
        watched.push_back({rtu_ ? rtuFd_ : listenFd_, POLLIN, 0});
        for (int fd : clients_) {
            watched.push_back({fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            continue;  // interrupted
        }
        if (watched[0].revents != 0) {
            return;
        }
        if (rtu_) {
            if ((watched[1].revents & POLLIN) != 0) {
                Serve(rtuFd_);
            }
            continue;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            AcceptClient();
        }
        // A client accepted just above is not in watched yet and waits for the next round. Walking
        // watched also lets the loop erase from clients_.
        for (size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents != 0 && !Serve(watched[i].fd)) {
                ::close(watched[i].fd);
                clients_.erase(std::find(clients_.begin(), clients_.end(), watched[i].fd));
            }
        }
    }
}

void LibmodbusTestServer::AcceptClient() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        clients_.push_back(fd);
        ++accepted_;
    }
}

bool LibmodbusTestServer::Serve(int fd) {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    // One context serves all connections, so it is pointed at this descriptor before receiving and
    // replying.
    modbus_set_socket(ctx_, fd);
    int length = modbus_receive(ctx_, query);
    if (length > 0) {
        std::lock_guard lock(tableMutex_);
        modbus_reply(ctx_, query, length, mapping_);
    }
    // A broken RTU frame is libmodbus's business; only a TCP peer can go away.
    return rtu_ || length >= 0;
}

}  // namespace tavrin::testing
