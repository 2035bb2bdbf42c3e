// Load on orvane-backend, run as its own process (so its memory is its own), measured side by
// side in one run:
//   1. a constant reply (the version check) at N keep-alive connections;
//   2. progress saves at N connections, each save changing its player's row;
//   3. the same saves while 1,000 slow-loris sockets trickle their headers (a byte a second
//      each) and 16 connections send endless header lines (a 200-byte line every 10 ms each
//      by default), all from other loopback addresses.
// Each line gives the rate, the median and 99th-percentile latency, the requests that took
// longer than the client's timeout, and for phase 3 the server's resident memory.
//
//   bench_backend [--seconds S] [--connections N] [--threads T] [--postgres]
//                 [--slow N] [--endless N] [--endless-interval-ms M] [--backend PATH]
// --backend measures another orvane-backend binary (an older build, to compare).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PostgresCluster.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Must stay in whole seconds: Open passes count() straight to tv_sec, so writing 2000ms here would
// mean 2000 seconds. It bounds each blocking send or recv, not a whole exchange.
constexpr auto kClientTimeout = 2s;

// A blocking keep-alive HTTP/1.1 connection from a chosen loopback source address.
class Connection {
public:
    // The source pointer is kept, not copied, and read again at every Open, so the string must
    // outlive the connection.
    Connection(int port, const char* source = "127.0.0.1") : port_(port), source_(source) {}
    ~Connection() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool Open() {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source_, &from.sin_addr);
        const int one = 1;
        // Sends small writes at once; Nagle's algorithm could otherwise hold them back and distort
        // the latencies.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{static_cast<time_t>(kClientTimeout.count()), 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The bind only fixes the source address: the port in `from` is 0, so the kernel picks a
        // free one.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Close();
            return false;
        }
        return true;
    }
    // A short write counts as failure, since callers have no way to send the rest. MSG_NOSIGNAL
    // turns a write to a closed connection into an error instead of a SIGPIPE that would end the
    // process.
    bool Send(const std::string& s) {
        return fd_ >= 0 &&
               ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    /// One request and its reply; the status, or 0 on a broken connection, -1 on a timeout.
    int Exchange(const std::string& request, std::string* body = nullptr,
                 std::string* headers = nullptr) {
        // Connects lazily, so after a failure or a "Connection: close" the next exchange
        // reconnects, and that connect time is part of its measured latency.
        if (fd_ < 0 && !Open()) return 0;
        if (!Send(request)) return Fail(0);
        // Requests are not pipelined, so whatever is left here belongs to the previous reply.
        buffer_.clear();
        size_t headerEnd;
        while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (int r = Read(); r <= 0) return Fail(r);
        const std::string head = buffer_.substr(0, headerEnd);
        size_t length = 0;
        // The body length comes only from Content-Length in one of these two spellings; without it
        // the reply is taken to end at the blank line.
        for (const char* name : {"Content-Length: ", "content-length: "})
            if (size_t at = head.find(name); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
        // The 4 is the blank-line separator: with headerEnd 120 and length 15, reading goes on
        // until 139 bytes are buffered.
        while (buffer_.size() < headerEnd + 4 + length)
            if (int r = Read(); r <= 0) return Fail(r);
        if (body) *body = buffer_.substr(headerEnd + 4, length);
        if (headers) *headers = head;
        // "HTTP/1.1 " is 9 characters long, so atoi starts at the status digits and stops at the
        // space after them.
        const int status = std::atoi(head.c_str() + 9);
        if (head.find("Connection: close") != std::string::npos) Close();
        return status;
    }

private:
    int Read() {
        char buf[8192];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            buffer_.append(buf, static_cast<size_t>(n));
            return 1;
        }
        // An expired SO_RCVTIMEO shows up as EAGAIN or EWOULDBLOCK and becomes -1. An orderly
        // close by the server and every other error become 0. Exchange hands these values on
        // unchanged, and Hammer uses them to tell timeouts from failures.
        return n == 0 ? 0 : (errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0);
    }
    // Closing is what keeps replies matched to requests: after a timeout the late reply could
    // still arrive on the old socket and be read as the answer to the next request.
    int Fail(int r) {
        Close();
        return r;
    }
    int port_;
    const char* source_;
    int fd_ = -1;
    std::string buffer_;
};

// The body must already be form-encoded. Content-Length is its size in bytes, and an empty cookie
// leaves the Cookie header out.
std::string Post(const std::string& path, const std::string& body, const std::string& cookie = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: bench\r\n" +
           (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The rate and percentiles cover only replies with status 200; timeouts and failures are counted
// apart and do not enter the latencies.
struct Result {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long timeouts = 0, failures = 0;
};

// Every connection sends `request(c, i)` as fast as it is answered for `seconds`.
template <class Request>
Result Hammer(int port, int connections, double seconds, Request request) {
    // A closed loop: each thread has one request outstanding, so slower replies also lower the
    // rate. `measuring` decides what is counted and `stop` ends the threads, which lets the
    // warm-up run without being counted. All threads call the same `request` object at once, so it
    // must not change shared state.
    std::atomic<bool> measuring{false}, stop{false};
    std::mutex mutex;
    std::vector<double> latencies;
    Result result;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection conn(port);
            // Samples stay local to the thread and are merged once under the mutex at the end, so
            // threads do not contend for the lock while being timed.
            std::vector<double> mine;
            long timeouts = 0, failures = 0;
            for (long i = 0; !stop; ++i) {
                const auto start = Clock::now();
                const int status = conn.Exchange(request(c, i));
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                // A request is counted by the moment it ends: one begun during warm-up but
                // answered afterwards counts, one still open when measuring ends does not.
                if (!measuring) continue;
                if (status == 200)
                    mine.push_back(ms);
                else if (status == -1)
                    ++timeouts;
                else
                    ++failures;
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            result.timeouts += timeouts;
            result.failures += failures;
        });
    }
    std::this_thread::sleep_for(300ms);  // every connection going before counting
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    // The rate divides by the time really spent, since sleep_for may run longer than asked.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    // The joins must come before the sort: until then threads may still be appending to latencies
    // and the totals.
    for (auto& t : threads) t.join();
    std::sort(latencies.begin(), latencies.end());
    result.perSecond = static_cast<double>(latencies.size()) / elapsed;
    if (!latencies.empty()) {
        // Indexes into the sorted samples: with 200 of them the median is element 100 and the 99th
        // percentile element 198.
        result.p50Ms = latencies[latencies.size() / 2];
        result.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

// Slow-loris sockets (a header byte each per second, reopened when the server closes them)
// and endless-header connections (header lines as fast as the server takes them).
class Attackers {
public:
    Attackers(int port, int slow, int endless, std::chrono::microseconds interval) {
        for (int i = 0; i < slow; ++i) {
            // Spread over source addresses, as many clients would be: one address alone is
            // held to its per-address connection limit.
            sources_.push_back("127.0.1." + std::to_string(1 + i / 100));
        }
        // A second loop on purpose: the connections keep c_str() pointers, and growing sources_
        // while they exist could move the strings and leave the pointers dangling.
        for (int i = 0; i < slow; ++i)
            slow_.push_back(
                std::make_unique<Connection>(port, sources_[static_cast<size_t>(i)].c_str()));
        // Opened here rather than in the thread, so every slow socket has been tried when the
        // constructor returns. The headers lack the closing blank line, which leaves the request
        // incomplete.
        for (auto& s : slow_)
            if (s->Open()) s->Send("POST /Orvane/SaveData.php HTTP/1.1\r\nHost: x\r\n");
        trickler_ = std::thread([this] {
            while (!stop_) {
                // Each round lengthens an unfinished header line by one byte. A close by the
                // server is noticed only through a failing send, and the first write after it may
                // still succeed, so a reopening can lag by a round.
                for (auto& s : slow_)
                    if (!s->Send("X")) {
                        // Counts the failed send, not a successful reopening: if Open fails, the
                        // descriptor stays -1, and the next round's Send fails and counts again.
                        ++reopened_;
                        if (s->Open()) s->Send("POST /Orvane/SaveData.php HTTP/1.1\r\nHost: x\r\n");
                    }
                // The one-second pause is cut into 100 ms slices so that the destructor does not
                // wait a full second for the join.
                for (int k = 0; k < 10 && !stop_; ++k) std::this_thread::sleep_for(100ms);
            }
        });
        for (int i = 0; i < endless; ++i) {
            floods_.emplace_back([this, port, interval] {
                Connection c(port, "127.0.2.1");
                const std::string line = "X-Filler: " + std::string(200, 'y') + "\r\n";
                while (!stop_) {
                    // The request line alone opens the headers; the filler lines that follow never
                    // end them. The pause after a failure keeps the thread from spinning while the
                    // server turns connections away.
                    if (!c.Open() || !c.Send("GET /healthz HTTP/1.1\r\n")) {
                        std::this_thread::sleep_for(10ms);
                        continue;
                    }
                    // Paced: a memory attack, not a flood of the link (each line costs the
                    // server a read like a request does; a flood is a bandwidth matter).
                    while (!stop_ && c.Send(line)) {
                        ++lines_;
                        std::this_thread::sleep_for(interval);
                    }
                    // Reached when a send fails partway through the headers; failed connects are
                    // not counted. The stop flag also leads here, but main reads the counters
                    // before destruction sets it.
                    ++refused_;
                }
            });
        }
    }
    // The threads use this object's members, so they are joined before any member is destroyed. A
    // blocked send delays this by no more than its socket timeout.
    ~Attackers() {
        stop_ = true;
        trickler_.join();
        for (auto& t : floods_) t.join();
    }
    long reopened() const { return reopened_; }
    long refused() const { return refused_; }
    long lines() const { return lines_; }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::string> sources_;
    std::vector<std::unique_ptr<Connection>> slow_;
    std::thread trickler_;
    std::vector<std::thread> floods_;
    // Declared after the threads yet ready in time, because the threads are started in the
    // constructor's body, after every member has been initialised.
    std::atomic<long> reopened_{0}, refused_{0}, lines_{0};
};

// VmRSS and VmHWM of a process, in MB.
std::pair<double, double> Memory(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    double rss = 0, peak = 0;
    while (std::getline(in, line)) {
        // The kernel gives these values in kB, so 51200 becomes 50. VmHWM is the peak since the
        // process started, so it covers the earlier phases too. If the status file cannot be read,
        // both values stay 0.
        if (line.starts_with("VmRSS:")) rss = std::atof(line.c_str() + 6) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::atof(line.c_str() + 6) / 1024;
    }
    return {rss, peak};
}

void Print(const char* what, const Result& r, const char* unit) {
    std::printf("  %-34s %8.0f %s  p50 %6.2f ms  p99 %6.2f ms  timeouts %ld  failed %ld\n", what,
                r.perSecond, unit, r.p50Ms, r.p99Ms, r.timeouts, r.failures);
}

}  // namespace

// Exits with 2 for an unknown option and 1 when PostgreSQL or the backend does not start. Once the
// phases have run it exits with 0 whether or not the goals were met, so a script has to read the
// last printed line.
int main(int argc, char** argv) {
    double seconds = 5;
    int connections = 64, threads = 4, slow = 1000, endless = 16;
    double endlessIntervalMs = 10;
    bool postgres = false;
    std::string backend = ORVANE_BACKEND_EXE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value it returns; an option at the end of the line with no value
        // gets "0".
        auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--seconds")
            seconds = std::atof(next());
        else if (a == "--connections")
            connections = std::atoi(next());
        else if (a == "--threads")
            threads = std::atoi(next());
        else if (a == "--slow")
            slow = std::atoi(next());
        else if (a == "--endless")
            endless = std::atoi(next());
        else if (a == "--endless-interval-ms")
            endlessIntervalMs = std::atof(next());
        else if (a == "--postgres")
            postgres = true;
        else if (a == "--backend")
            backend = next();
        else {
            std::fprintf(stderr, "bench_backend: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // Raises the soft descriptor limit to the hard one. The defaults need 64 + 1000 + 16 = 1080
    // sockets on this side alone, more than the common soft limit of 1024, and the spawned server
    // inherits the raised limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // The process id in the name keeps runs at the same time apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::unique_ptr<orv::test::PostgresCluster> cluster;
    std::string db = "sqlite:" + (dir / "bench.sqlite3").string();
    if (postgres) {
        std::string reason;
        cluster = orv::test::PostgresCluster::Start(reason, /*durable=*/true);
        if (!cluster) {
            std::fprintf(stderr, "bench_backend: no PostgreSQL: %s\n", reason.c_str());
            return 1;
        }
        db = cluster->CreateDatabase("bench");
    }

    // The server's log (an access line per request) goes to a file, never a pipe nobody reads.
    const std::string logFile = (dir / "backend.log").string();
    // Port 0 lets the kernel choose a free port, which is why the real one is read back from the
    // log below.
    std::vector<std::string> args = {backend,  "--listen",  "127.0.0.1:0",           "--db",
                                     db,       "--threads", std::to_string(threads), "--auth-rate",
                                     "1000000"};
    // These pointers lead into the strings of args, so args must not change before the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argvs;
    for (auto& a : args) argvs.push_back(a.data());
    argvs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the backend must be given as a path to the binary.
    if (posix_spawn(&pid, argvs[0], &actions, nullptr, argvs.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    int port = 0;
    const std::string marker = "listening on http://127.0.0.1:";
    // Polls the log for at most 600 × 50 ms = 30 seconds, plus the reading time, and stops as soon
    // as the marker with the port appears.
    for (int i = 0; i < 600 && pid > 0 && port == 0; ++i) {
        std::this_thread::sleep_for(50ms);
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        if (const size_t at = log.find(marker); at != std::string::npos)
            port = std::atoi(log.c_str() + at + marker.size());
    }
    if (port == 0) {
        // The temporary directory is left in place on this path, so the log named in the message
        // can still be read.
        std::fprintf(stderr, "bench_backend: the backend did not start (see %s)\n",
                     logFile.c_str());
        return 1;
    }

    // One account and session per connection.
    std::vector<std::string> cookies;
    {
        // Index c ties everything together: account b<c>@x owns player B<c>, and its session goes
        // to cookies[c], which `save` later sends with that same player name.
        Connection setup(port);
        for (int c = 0; c < connections; ++c) {
            const std::string n = std::to_string(c);
            setup.Exchange(Post("/Orvane/CreateNewUser.php",
                                "EmailPost=b" + n + "%40x&PasswordPost=pw&playernamePost=B" + n +
                                    "&dateofbirthPost="));
            std::string headers;
            setup.Exchange(
                Post("/Orvane/checkpass.php", "EmailPost=b" + n + "%40x&PasswordPost=pw"), nullptr,
                &headers);
            // Keeps only the name=value pair: "orvane_session=abc; Path=/" yields
            // "orvane_session=abc". Without a semicolon, substr stops at the end of the headers. A
            // missing cookie still adds an empty entry, so the indices stay aligned with the
            // connections.
            const size_t at = headers.find("orvane_session=");
            cookies.push_back(
                at == std::string::npos ? "" : headers.substr(at, headers.find(';', at) - at));
        }
    }
    // The money field carries i (7 gives "7.5"), so consecutive saves by one connection differ.
    // The count restarts at 0 with each Hammer call. The threads share `cookies`, which is only
    // read from here on.
    auto save = [&](int c, long i) {
        return Post("/Orvane/SaveData.php",
                    "choosechar=1&SLVL=20&money=" + std::to_string(i) +
                        ".5&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5"
                        "&ENERGYLVL=6&PNPost=B" +
                        std::to_string(c) + "&RELODINGLVL=7&AllShipBuyChecker=1%2C0%2C0",
                    cookies[static_cast<size_t>(c)]);
    };
    const Result constant = Hammer(port, connections, seconds, [](int, long) {
        return Post("/Orvane/checkver.php", "EmailPost=email");
    });
    const Result saves = Hammer(port, connections, seconds, save);
    Result attacked;
    double rss = 0, peak = 0;
    long reopened = 0, refused = 0, lines = 0;
    {
        Attackers attackers(port, slow, endless,
                            std::chrono::microseconds(static_cast<long>(endlessIntervalMs * 1000)));
        // Gives the endless-header threads time to connect before the saves start; the slow
        // sockets were already opened in the constructor.
        std::this_thread::sleep_for(500ms);
        attacked = Hammer(port, connections, seconds, save);
        // Taken inside this scope, while the slow and endless connections are still open; leaving
        // it closes them, and afterwards the process is gone.
        std::tie(rss, peak) = Memory(pid);
        reopened = attackers.reopened();
        refused = attackers.refused();
        lines = attackers.lines();
    }
    // The order matters: the server is asked to stop and waited for before its database cluster
    // and directory are removed, as it may use both until it exits.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    cluster.reset();
    std::filesystem::remove_all(dir);

    std::printf("backend bench: %d keep-alive connections, --threads %d, %s, %.1f s a phase\n",
                connections, threads, postgres ? "PostgreSQL (fsync on)" : "SQLite", seconds);
    Print("constant reply (version check)", constant, "req/s  ");
    Print("saves, a changed row each", saves, "saves/s");
    char label[64];
    std::snprintf(label, sizeof label, "saves, %d slow + %d endless (%g ms)", slow, endless,
                  endlessIntervalMs);
    Print(label, attacked, "saves/s");
    // The max keeps the percentage finite when no clean save succeeded. With 20,000 clean and
    // 18,000 in phase 3 it prints 90 %.
    std::printf(
        "  saves under attack: %.0f %% of the clean rate; server memory %.0f MB (peak %.0f "
        "MB); %ld slow sockets reopened, %ld endless connections cut after %ld lines\n",
        100 * attacked.perSecond / std::max(1.0, saves.perSecond), rss, peak, reopened, refused,
        lines);
    const double goal = postgres ? 15000 : 20000;
    // The p99 and timeout goals look at the clean saves only; phase 3 is judged by rate alone, so
    // 20,000 clean saves/s need at least 16,000 there. The memory goal uses the peak over the
    // server's whole life.
    const bool met = saves.perSecond >= goal && saves.p99Ms <= 50 && saves.timeouts == 0 &&
                     attacked.perSecond >= 0.8 * saves.perSecond && peak < 200;
    std::printf(
        "  goals (>= %.0f saves/s, p99 <= 50 ms, no timeouts, within 20 %% under attack, "
        "< 200 MB): %s\n",
        goal, met ? "met" : "NOT met");
    return 0;
}
