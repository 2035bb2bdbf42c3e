// Three real processes over ENet on 127.0.0.1: orvane-server and two headless peers that see
// each other's objects and calls; SIGTERM then closes the session, telling the peer that stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // stdout and stderr, merged
    std::string text;

    bool ReadFor(double seconds, const std::string& needle) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (text.find(needle) != std::string::npos) return true;
            char buf[512];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n > 0)
                text.append(buf, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text.find(needle) != std::string::npos;
    }
    int Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            char buf[512];
            ssize_t n;
            while ((n = read(out, buf, sizeof buf)) > 0)
                text.append(buf, static_cast<std::size_t>(n));
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                while ((n = read(out, buf, sizeof buf)) > 0)
                    text.append(buf, static_cast<std::size_t>(n));
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

void Start(Child& c, std::vector<std::string> args) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    c.pid = fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    c.out = fds[0];
    fcntl(c.out, F_SETFL, O_NONBLOCK);
}

TEST(EnetIntegration, TwoPeersPlayThroughTheDedicatedServer) {
    Child server;
    Start(server,
          {ORVANE_SERVER_PATH, "--port", "0", "--bind", "127.0.0.1", "--name", "Integration"});
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port ")) << server.text;
    const auto at = server.text.find("listening on UDP port ") + 22;
    const std::string port = std::to_string(std::stoi(server.text.substr(at)));
    ASSERT_NE(port, "0");

    Child a, b;
    Start(a, {ORVANE_CLIENT_PATH, "--port", port, "--name", "Ann", "--expect", "Bo", "--seconds",
              "20"});
    Start(b, {ORVANE_CLIENT_PATH, "--port", port, "--name", "Bo", "--expect", "Ann", "--seconds",
              "30", "--until-closed"});
    EXPECT_EQ(a.Wait(25), 0) << a.text;
    EXPECT_NE(a.text.find("SAW Bo"), std::string::npos) << a.text;
    ASSERT_TRUE(b.ReadFor(10, "SAW Ann")) << b.text;

    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.text;
    EXPECT_EQ(b.Wait(10), 0) << b.text;
    EXPECT_NE(
        b.text.find("CLOSED The session host closed the session: The server is shutting down"),
        std::string::npos)
        << b.text;
    // Timestamped log lines.
    EXPECT_NE(server.text.find("Z "), std::string::npos) << server.text;
    EXPECT_NE(server.text.find("Session closed"), std::string::npos) << server.text;
}

TEST(EnetIntegration, ServerCommandLine) {
    Child help, bad;
    Start(help, {ORVANE_SERVER_PATH, "--help"});
    EXPECT_EQ(help.Wait(10), 0);
    EXPECT_NE(help.text.find("--max-players"), std::string::npos);
    Start(bad, {ORVANE_SERVER_PATH, "--port", "70000"});
    EXPECT_EQ(bad.Wait(10), 2);
    EXPECT_NE(bad.text.find("--port must be"), std::string::npos);
}

}  // namespace
