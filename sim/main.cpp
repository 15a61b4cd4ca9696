// tavrin-sim: serves a simulated plant of gas-detection controllers over Modbus TCP and/or
// Modbus RTU on a pseudo-terminal until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "sim_plant.h"
#include "sim_rtu_server.h"
#include "sim_scenario.h"
#include "sim_tcp_server.h"

namespace {

// An empty string means the option was not given: no scenario selects the built-in plant, no tcp
// leaves the TCP server unstarted, and no rtuLink means no symbolic link.
struct Options {
    std::string scenario;
    std::string tcp;  // HOST:PORT
    bool rtu = false;
    std::string rtuLink;
    int unknownUnitException = tavrin::kSimGatewayNoResponse;
};

constexpr const char* kUsage =
    "usage: tavrin-sim [--scenario FILE] [--tcp HOST:PORT] [--rtu] [--rtu-link PATH]\n"
    "                  [--absent-unit-exception CODE]\n"
    "  --scenario FILE   plant description (default: the built-in demo plant)\n"
    "  --tcp HOST:PORT   Modbus TCP server (port 0 picks a free port)\n"
    "  --rtu             Modbus RTU on a new pseudo-terminal\n"
    "  --rtu-link PATH   the same, and a symbolic link PATH to its slave side\n"
    "  --absent-unit-exception CODE\n"
    "                    over TCP, the exception for units without a controller\n"
    "                    (1..255, default 0x0B; 0x0A answers them at once as 'no path')\n"
    "Without --tcp or --rtu it listens on tcp 127.0.0.1:1502.\n";

// An option that lacks its value fails its hasValue test and falls through to the last branch, so
// a trailing "--tcp" is refused just like an unknown word. False makes main print the usage text.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--scenario" && hasValue) {
            options.scenario = argv[++i];
        } else if (arg == "--tcp" && hasValue) {
            options.tcp = argv[++i];
        } else if (arg == "--rtu") {
            options.rtu = true;
        } else if (arg == "--rtu-link" && hasValue) {
            options.rtu = true;
            options.rtuLink = argv[++i];
        } else if (arg == "--absent-unit-exception" && hasValue) {
            char* end = nullptr;
            const char* text = argv[++i];
            // Base 0 lets the prefix choose the notation: "10" and "0x0A" both give 10, while
            // "010" is octal and gives 8. The test below refuses text with no digits (end == text)
            // and text with a tail, such as "10x".
            long code = std::strtol(text, &end, 0);
            if (end == text || *end != '\0' || code < 1 || code > 255) {
                return false;
            }
            options.unknownUnitException = static_cast<int>(code);
        } else {
            return false;
        }
    }
    // The default address applies when neither transport was asked for; "--rtu" alone therefore
    // leaves TCP off.
    if (options.tcp.empty() && !options.rtu) {
        options.tcp = "127.0.0.1:1502";
    }
    return true;
}

// Splits at the last colon, so a host may contain colons itself: "::1:1502" gives "::1" and 1502.
// Port 0 passes, but an empty host or port does not. The host is written before the port is
// checked, so use the results only when this returns true.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    host = text.substr(0, colon);
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (host.empty() || *end != '\0' || end == text.c_str() + colon + 1 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// Returns the exit code 1 so that main can report and leave in one statement; a bad command line
// ends with 2 instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tavrin-sim: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The built-in text goes through a parser and gives the same result type as a file, so one
    // check below serves both.
    tavrin::SimScenarioResult scenario =
        options.scenario.empty() ? tavrin::SimParseScenario(tavrin::SimDefaultScenarioText())
                                 : tavrin::SimLoadScenarioFile(options.scenario);
    if (!scenario.ok) {
        return Fail((options.scenario.empty() ? "built-in scenario" : options.scenario) + ": " +
                    scenario.error);
    }
    // Signals are taken by sigwait below; the server threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocking has to come before either server starts. A signal that arrives during start-up then
    // stays pending and is taken as soon as sigwait is reached, instead of ending the process
    // halfway.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the two servers that work on it, so it is destroyed after them, on the early
    // returns too.
    tavrin::SimPlant plant(tavrin::SystemClock::Instance());
    tavrin::SimBuildPlant(plant, scenario.scenario);
    tavrin::SimTcpServer tcp(plant);
    tcp.SetUnknownUnitException(static_cast<uint8_t>(options.unknownUnitException));
    tavrin::SimRtuServer rtu(plant);
    std::string error;
    if (!options.tcp.empty()) {
        std::string host;
        uint16_t port = 0;
        // A malformed address is found here and not in ParseOptions, so it gets its own message
        // and exit code 1 rather than the usage text.
        if (!SplitHostPort(options.tcp, host, port)) {
            return Fail("bad --tcp value '" + options.tcp + "' (expected HOST:PORT)");
        }
        if (!tcp.Start(host, port, error)) {
            return Fail(error);
        }
        // Prints what the server reports, not what was asked for, since a request for port 0 does
        // not tell a client where to connect.
        std::printf("tcp %s:%u\n", tcp.Host().c_str(), tcp.Port());
    }
    if (options.rtu) {
        if (!rtu.Start(error)) {
            return Fail(error);
        }
        std::printf("rtu %s\n", rtu.SlavePath().c_str());
        if (!options.rtuLink.empty()) {
            if (!rtu.MakeLink(options.rtuLink, error)) {
                return Fail(error);
            }
            std::printf("rtu-link %s\n", options.rtuLink.c_str());
        }
    }
    for (uint8_t address : plant.Addresses()) {
        const auto& state = plant.Find(address)->State();
        std::printf("controller %u model %s firmware 0x%05X\n", address, state.model8 ? "8" : "64",
                    state.config.firmwareNumber);
    }
    std::printf("ready\n");
    // Standard output to a pipe or file is buffered in blocks, and the process now sleeps in
    // sigwait; without the flush, a program waiting for "ready" would not see it.
    std::fflush(stdout);

    int received = 0;
    // Either signal ends the wait, and which one came makes no difference to the shutdown.
    sigwait(&signals, &received);
    tcp.Stop();
    rtu.Stop();
    std::printf("stopped\n");
    return 0;
}
