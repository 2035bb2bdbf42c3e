// Load on orvane-backend, run as its own process (so its memory is its own), measured side by
// side in one run:
//   1. a constant reply (the version check) at N keep-alive connections;
//   2. progress saves as players make them: --per-player connections of each player save it
//      at once (two saves of one player in flight by default), each save changing its row;
//   3. the same saves while 1,000 slow-loris sockets trickle their headers (a byte a second
//      each) and 16 connections send endless header lines (a 200-byte line every 10 ms each
//      by default), all from other loopback addresses, for longer than the server's cut-off
//      so that the slow ones are cut and come back.
// Requests carry the headers the game's HTTP client sends. Each line gives the rate, the
// median and 99th-percentile latency, the requests that timed out or failed, and for phase 3
// the server's resident memory. After each save phase every player logs in and must find one
// of its last acknowledged saves; one that does not counts as a lost save. The bytes per save
// are counted on the wire: the whole request and reply, and the TCP/IP headers of every
// segment (plain HTTP; TLS would add its own).
//
//   bench_backend [--seconds S] [--connections N] [--per-player K] [--threads T] [--postgres]
//                 [--slow N] [--endless N] [--endless-interval-ms M] [--backend PATH]
// --backend measures another orvane-backend binary (an older build, to compare).
// Exit status: 0 when every request succeeded and the goals were met, 1 when any request
// failed, timed out or a save was lost (whatever the rates), 3 when only the goals were missed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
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
#include "backend/BackendConfig.hpp"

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
    Connection(int port, const char* source = "127.0.0.1") : port_(port), source_(source) {}
    ~Connection() { Close(); }
    void Close() {
        if (fd_ >= 0) {
            segments_ += OpenSegments();
            close(fd_);
        }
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
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{static_cast<time_t>(kClientTimeout.count()), 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Close();
            return false;
        }
        return true;
    }
    bool Send(const std::string& s) {
        const bool sent = fd_ >= 0 && ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) ==
                                          static_cast<ssize_t>(s.size());
        if (sent) sentBytes_ += s.size();
        return sent;
    }
    /// Bytes this object has sent and received, on every socket it opened.
    std::uint64_t sentBytes() const { return sentBytes_; }
    std::uint64_t receivedBytes() const { return receivedBytes_; }
    /// TCP segments sent and received on the sockets closed so far and the open one.
    std::uint64_t segments() const { return segments_ + OpenSegments(); }
    /// One request and its reply; the status, or 0 on a broken connection, -1 on a timeout.
    int Exchange(const std::string& request, std::string* body = nullptr,
                 std::string* headers = nullptr) {
        if (fd_ < 0 && !Open()) return 0;
        if (!Send(request)) return Fail(0);
        buffer_.clear();
        size_t headerEnd;
        while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (int r = Read(); r <= 0) return Fail(r);
        const std::string head = buffer_.substr(0, headerEnd);
        size_t length = 0;
        for (const char* name : {"Content-Length: ", "content-length: "})
            if (size_t at = head.find(name); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
        while (buffer_.size() < headerEnd + 4 + length)
            if (int r = Read(); r <= 0) return Fail(r);
        if (body) *body = buffer_.substr(headerEnd + 4, length);
        if (headers) *headers = head;
        const int status = std::atoi(head.c_str() + 9);
        if (head.find("Connection: close") != std::string::npos) Close();
        return status;
    }

private:
    int Read() {
        char buf[8192];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            receivedBytes_ += static_cast<std::uint64_t>(n);
            buffer_.append(buf, static_cast<size_t>(n));
            return 1;
        }
        return n == 0 ? 0 : (errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0);
    }
    int Fail(int r) {
        Close();
        return r;
    }
    std::uint64_t OpenSegments() const {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (fd_ < 0 || getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
        return std::uint64_t{info.tcpi_segs_out} + info.tcpi_segs_in;
    }
    int port_;
    const char* source_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t sentBytes_ = 0, receivedBytes_ = 0, segments_ = 0;
};

// A form post with the headers the game's HTTP client (libcurl) sends, in its order.
std::string Post(int port, const std::string& path, const std::string& body,
                 const std::string& cookie = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: */*\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
           "Content-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
}

// The game's progress save, with every field it sends and the ownership text a new player has.
std::string SaveForm(const std::string& player, long coins) {
    return "choosechar=0&SLVL=1&money=" + std::to_string(coins) +
           ".5&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5&ENERGYLVL=6&PNPost=" +
           player +
           "&RELODINGLVL=7&AllShipBuyChecker=0-1-1*0-20-0*0-40-0*0-60-0*0-80-0*0-100-0*1-1-0*"
           "1-20-0*1-40-0*1-60-0*1-80-0*1-100-0*2-1-0*2-20-0*2-40-0*2-60-0*2-80-0*2-100-0*";
}

struct Result {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long timeouts = 0, failures = 0;
    // On the wire, per exchange: request and reply bytes, and TCP/IP headers (IPv4 20, TCP
    // 20, timestamps 12 bytes a segment, both ways, ACKs included).
    double requestBytes = 0, replyBytes = 0, headerBytes = 0, bodyBytes = 0;
};

constexpr double kTcpIpHeaderBytes = 52;

// Every connection sends `request(c, i)` as fast as it is answered for `seconds`; `answered`
// (c, status, request) hears every answer, measured or not.
template <class Request, class Answered>
Result Hammer(int port, int connections, double seconds, Request request, Answered answered) {
    std::atomic<bool> measuring{false}, stop{false};
    std::mutex mutex;
    std::vector<double> latencies;
    Result result;
    std::uint64_t sent = 0, received = 0, segments = 0, exchanges = 0, body = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection conn(port);
            std::vector<double> mine;
            long timeouts = 0, failures = 0;
            std::uint64_t count = 0, form = 0;
            for (long i = 0; !stop; ++i) {
                const std::string req = request(c, i);
                const auto start = Clock::now();
                const int status = conn.Exchange(req);
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                ++count;
                form += req.size() - req.find("\r\n\r\n") - 4;
                answered(c, status, req);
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
            sent += conn.sentBytes();
            received += conn.receivedBytes();
            segments += conn.segments();
            exchanges += count;
            body += form;
        });
    }
    std::this_thread::sleep_for(300ms);  // every connection going before counting
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& t : threads) t.join();
    std::sort(latencies.begin(), latencies.end());
    result.perSecond = static_cast<double>(latencies.size()) / elapsed;
    if (!latencies.empty()) {
        result.p50Ms = latencies[latencies.size() / 2];
        result.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    if (exchanges > 0) {
        const auto n = static_cast<double>(exchanges);
        result.requestBytes = static_cast<double>(sent) / n;
        result.replyBytes = static_cast<double>(received) / n;
        result.headerBytes = static_cast<double>(segments) * kTcpIpHeaderBytes / n;
        result.bodyBytes = static_cast<double>(body) / n;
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

void PrintWire(const char* what, const Result& r) {
    const double wire = r.requestBytes + r.replyBytes + r.headerBytes;
    std::printf(
        "  %-34s request %.0f B + reply %.0f B + TCP/IP %.0f B = %.0f B on the wire; the form "
        "itself is %.0f B (%.0f %% of it)\n",
        what, r.requestBytes, r.replyBytes, r.headerBytes, wire, r.bodyBytes,
        wire > 0 ? 100 * r.bodyBytes / wire : 0);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    int connections = 64, perPlayer = 2, threads = 4, slow = 1000, endless = 16;
    double endlessIntervalMs = 10;
    bool postgres = false;
    std::string backend = ORVANE_BACKEND_EXE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--seconds")
            seconds = std::atof(next());
        else if (a == "--connections")
            connections = std::atoi(next());
        else if (a == "--per-player")
            perPlayer = std::atoi(next());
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
    if (connections < 1 || perPlayer < 1 || connections % perPlayer != 0) {
        std::fprintf(stderr, "bench_backend: --connections must be a multiple of --per-player\n");
        return 2;
    }
    const int players = connections / perPlayer;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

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
    std::vector<std::string> args = {backend,  "--listen",  "127.0.0.1:0",           "--db",
                                     db,       "--threads", std::to_string(threads), "--auth-rate",
                                     "1000000"};
    std::vector<char*> argvs;
    for (auto& a : args) argvs.push_back(a.data());
    argvs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argvs[0], &actions, nullptr, argvs.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    int port = 0;
    const std::string marker = "listening on http://127.0.0.1:";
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
        std::fprintf(stderr, "bench_backend: the backend did not start (see %s)\n",
                     logFile.c_str());
        return 1;
    }

    // Each player logs in from an address of its own (logins are limited per address).
    std::vector<std::string> sources;
    for (int p = 0; p < players; ++p)
        sources.push_back("127.0." + std::to_string(3 + p / 250) + "." +
                          std::to_string(1 + p % 250));
    auto login = [&](int p, std::string* body) {
        const std::string n = std::to_string(p);
        Connection c(port, sources[static_cast<size_t>(p)].c_str());
        std::string headers;
        const int status = c.Exchange(
            Post(port, "/Orvane/checkpass.php", "EmailPost=b" + n + "%40x&PasswordPost=pw"), body,
            &headers);
        const size_t at = headers.find("orvane_session=");
        return status == 200 && at != std::string::npos
                   ? headers.substr(at, headers.find(';', at) - at)
                   : std::string();
    };
    // One account and session per player, shared by the player's connections.
    long setupFailures = 0;
    std::vector<std::string> cookies;
    for (int p = 0; p < players; ++p) {
        const std::string n = std::to_string(p);
        Connection setup(port, sources[static_cast<size_t>(p)].c_str());
        std::string reply;
        setup.Exchange(Post(port, "/Orvane/CreateNewUser.php",
                            "EmailPost=b" + n + "%40x&PasswordPost=pw&playernamePost=B" + n +
                                "&dateofbirthPost="),
                       &reply);
        cookies.push_back(login(p, nullptr));
        if (reply != "New User created successfully" || cookies.back().empty()) ++setupFailures;
    }

    // Every save a new value of its player's coins; what each connection last had acknowledged.
    std::vector<std::atomic<long>> coins(static_cast<size_t>(players));
    std::vector<long> acknowledged(static_cast<size_t>(connections), -1);
    auto save = [&](int c, long) {
        const int p = c / perPlayer;
        std::string name = "B";  // (appended, not "B" + ...: GCC 12 warns falsely on that)
        name += std::to_string(p);
        return Post(port, "/Orvane/SaveData.php", SaveForm(name, coins[static_cast<size_t>(p)]++),
                    cookies[static_cast<size_t>(p)]);
    };
    auto noted = [&](int c, int status, const std::string& request) {
        if (status != 200) return;
        const size_t at = request.find("&money=") + 7;
        acknowledged[static_cast<size_t>(c)] = std::atol(request.c_str() + at);
    };
    // After a phase: every player's coins are one of its connections' last acknowledged saves.
    auto lostSaves = [&] {
        long lost = 0;
        for (int p = 0; p < players; ++p) {
            std::string body;
            const bool in = !login(p, &body).empty();
            const size_t at = body.find("\"money\":");
            const long money = at == std::string::npos ? -2 : std::atol(body.c_str() + at + 8);
            bool found = false;
            for (int k = 0; k < perPlayer; ++k)
                found = found || acknowledged[static_cast<size_t>(p * perPlayer + k)] == money;
            if (!in || !found) ++lost;
        }
        return lost;
    };
    auto ignore = [](int, int, const std::string&) {};

    const Result constant = Hammer(
        port, connections, seconds,
        [&](int, long) { return Post(port, "/Orvane/checkver.php", "EmailPost=email"); }, ignore);
    const Result saves = Hammer(port, connections, seconds, save, noted);
    const long lostClean = lostSaves();
    // Long enough for the server to cut the slow sockets off at least once.
    const double cutoff =
        std::chrono::duration<double>(orv::BackendConfig{}.requestDeadline).count();
    const double attackSeconds = std::max(seconds, cutoff + 2);
    Result attacked;
    double rss = 0, peak = 0;
    long reopened = 0, refused = 0, lines = 0;
    {
        Attackers attackers(port, slow, endless,
                            std::chrono::microseconds(static_cast<long>(endlessIntervalMs * 1000)));
        std::this_thread::sleep_for(500ms);
        attacked = Hammer(port, connections, attackSeconds, save, noted);
        std::tie(rss, peak) = Memory(pid);
        reopened = attackers.reopened();
        refused = attackers.refused();
        lines = attackers.lines();
    }
    const long lostAttacked = lostSaves();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    cluster.reset();
    std::filesystem::remove_all(dir);

    std::printf(
        "backend bench: %d keep-alive connections, %d players (%d saves of each in flight), "
        "--threads %d, %s, %.1f s a phase (%.1f s under attack)\n",
        connections, players, perPlayer, threads, postgres ? "PostgreSQL (fsync on)" : "SQLite",
        seconds, attackSeconds);
    Print("constant reply (version check)", constant, "req/s  ");
    Print("saves, a changed row each", saves, "saves/s");
    char label[64];
    std::snprintf(label, sizeof label, "saves, %d slow + %d endless (%g ms)", slow, endless,
                  endlessIntervalMs);
    Print(label, attacked, "saves/s");
    PrintWire("per save", saves);
    std::printf(
        "  saves under attack: %.0f %% of the clean rate; server memory %.0f MB (peak %.0f "
        "MB); %ld slow sockets cut and reopened, %ld endless connections cut after %ld lines\n",
        100 * attacked.perSecond / std::max(1.0, saves.perSecond), rss, peak, reopened, refused,
        lines);
    const long failed = setupFailures + constant.failures + constant.timeouts + saves.failures +
                        saves.timeouts + attacked.failures + attacked.timeouts + lostClean +
                        lostAttacked;
    std::printf(
        "  failures: %ld (setup %ld, version checks %ld, saves %ld, saves under attack %ld, "
        "lost saves %ld)\n",
        failed, setupFailures, constant.failures + constant.timeouts,
        saves.failures + saves.timeouts, attacked.failures + attacked.timeouts,
        lostClean + lostAttacked);
    const double goal = postgres ? 15000 : 20000;
    const bool met = saves.perSecond >= goal && saves.p99Ms <= 50 &&
                     attacked.perSecond >= 0.8 * saves.perSecond && peak < 200;
    std::printf(
        "  goals (>= %.0f saves/s, p99 <= 50 ms, within 20 %% under attack, < 200 MB, no "
        "failures): %s\n",
        goal, met && failed == 0 ? "met" : "NOT met");
    if (failed > 0) return 1;
    return met ? 0 : 3;
}
