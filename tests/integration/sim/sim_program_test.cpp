// The tavrin-sim program: prints where it listens, serves, and ends cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <modbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Runs the simulator as a separate process and judges it by its output, its Modbus answers and its
// exit status. Spawn starts it with stdout on a pipe, and ReadLine takes the lines in order: the
// listening places, then "ready", and "stopped" after SIGTERM. The second test goes through a
// shell instead, to catch the error message of a bad scenario. A pid of -1 or a null stream means
// that the start failed.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a path. If it fails, _exit
        // ends the child without flushing stdio buffers copied from the parent.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its write end, or reading would never reach end of file after the
    // child exits.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

std::string ReadLine(FILE* f) {
    char line[256] = {};
    return fgets(line, sizeof line, f) ? std::string(line) : std::string();
}

TEST(SimProgram, ListensServesAndStopsOnSigterm) {
    Child child = Spawn({TAVRIN_SIM_PROGRAM, "--tcp", "127.0.0.1:0", "--rtu"});
    ASSERT_GT(child.pid, 0);
    ASSERT_NE(child.out, nullptr);
    std::string tcp = ReadLine(child.out);
    std::string rtu = ReadLine(child.out);
    ASSERT_EQ(tcp.rfind("tcp 127.0.0.1:", 0), 0u) << tcp;
    ASSERT_EQ(rtu.rfind("rtu /dev/", 0), 0u) << rtu;
    std::string line;
    // An empty string means end of file, so a child that dies early ends the loop instead of
    // hanging it.
    while (line != "ready\n" && !(line = ReadLine(child.out)).empty()) {
    }
    ASSERT_EQ(line, "ready\n");

    int port = std::stoi(tcp.substr(tcp.rfind(':') + 1));
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, 3);  // the demo's controller on old firmware
    uint16_t regs[2] = {};
    EXPECT_EQ(modbus_read_input_registers(ctx, 12564, 2, regs), 2);
    EXPECT_EQ(regs[0], 0x0100);  // 0x00010001 as little-endian bytes 01 00 01 00
    EXPECT_EQ(regs[1], 0x0100);
    modbus_close(ctx);
    modbus_free(ctx);

    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The line is still readable after waitpid, because the pipe keeps unread data after its
    // writer has gone.
    EXPECT_EQ(ReadLine(child.out), "stopped\n");
    fclose(child.out);
}

TEST(SimProgram, BadScenarioFileIsReported) {
    char path[] = "/tmp/sim_bad_scenarioXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "controller address=1\nsensor slot=0 cas=nope\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    // 2>&1 brings error output into the pipe too, as popen reads only stdout.
    std::string command =
        std::string(TAVRIN_SIM_PROGRAM) + " --scenario " + path + " --tcp 127.0.0.1:0 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output = ReadLine(p);
    int status = pclose(p);
    unlink(path);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(output.find("line 2: unknown CAS 'nope'"), std::string::npos) << output;
}

}  // namespace
