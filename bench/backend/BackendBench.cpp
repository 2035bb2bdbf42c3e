// Progress saves per second against the reference backend: 64 keep-alive connections on a
// 4-thread server over loopback, and in the same run the same server answering a constant
// text (the version check), so the ratio shows what storage and session checks cost.
//
//   bench_backend [--seconds S] [--connections N] [--threads T] [--db URL]
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "backend/BackendServer.hpp"
#include "core/Log.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double perSecond = 0;
    long failures = 0;
};

// Every connection sends `body(connection, i)` to `path` as fast as it is answered.
template <class Body>
Run Hammer(int port, int connections, double seconds, const std::string& path,
           const std::vector<std::string>& cookies, Body body) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            httplib::Headers headers;
            if (!cookies.empty()) headers.emplace("Cookie", cookies[static_cast<size_t>(c)]);
            for (long i = 0; !stop; ++i) {
                auto r = client.Post(path.c_str(), headers, body(c, i),
                                     "application/x-www-form-urlencoded");
                if (r && r->status == 200) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    // Let every connection get going before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = done;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long after = done;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& t : threads) t.join();
    return {static_cast<double>(after - before) / elapsed, failed.load()};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    int connections = 64, threads = 4;
    std::string db;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--connections")
            connections = std::atoi(argv[i + 1]);
        else if (a == "--threads")
            threads = std::atoi(argv[i + 1]);
        else if (a == "--db")
            db = argv[i + 1];
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    orv::Log log;
    log.AddSink(std::make_shared<orv::StderrLogSink>("bench", true));
    orv::BackendConfig config;
    config.listenHost = "127.0.0.1";
    config.listenPort = 0;
    config.database = db.empty() ? "sqlite:" + (dir / "bench.sqlite3").string() : db;
    config.threads = threads;
    config.hashCost = orv::HashCost::Minimum;  // set-up only; the timed parts hash nothing
    config.authBurst = 1e9;
    orv::BackendServer server(config, log);
    if (!server.Start()) return 1;

    // One account and session per connection.
    std::vector<std::string> cookies;
    httplib::Client setup("127.0.0.1", server.port());
    for (int c = 0; c < connections; ++c) {
        const std::string n = std::to_string(c);
        setup.Post(
            "/Orvane/CreateNewUser.php",
            "EmailPost=b" + n + "%40x&PasswordPost=pw&playernamePost=B" + n + "&dateofbirthPost=",
            "application/x-www-form-urlencoded");
        auto r = setup.Post("/Orvane/checkpass.php", "EmailPost=b" + n + "%40x&PasswordPost=pw",
                            "application/x-www-form-urlencoded");
        const std::string cookie = r ? r->get_header_value("Set-Cookie") : "";
        cookies.push_back(cookie.substr(0, cookie.find(';')));
    }

    const Run constant = Hammer(server.port(), connections, seconds, "/Orvane/checkver.php", {},
                                [](int, long) { return std::string("EmailPost=email"); });
    const Run saves = Hammer(
        server.port(), connections, seconds, "/Orvane/SaveData.php", cookies, [](int c, long i) {
            return "choosechar=1&SLVL=20&money=" + std::to_string(i) +
                   ".5&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5&ENERGYLVL=6&"
                   "PNPost=B" +
                   std::to_string(c) + "&RELODINGLVL=7&AllShipBuyChecker=1%2C0%2C0";
        });
    server.Stop();
    std::filesystem::remove_all(dir);

    std::printf("backend bench: %d connections, %d server threads, %s, %.1f s per phase\n",
                connections, threads, db.empty() ? "SQLite" : "PostgreSQL", seconds);
    std::printf("  constant reply : %9.0f requests/s  (%ld failed)\n", constant.perSecond,
                constant.failures);
    std::printf("  progress saves : %9.0f saves/s     (%ld failed)\n", saves.perSecond,
                saves.failures);
    std::printf("  ratio          : %9.2f of the constant rate\n",
                saves.perSecond / constant.perSecond);
    if (db.empty())
        std::printf("  target         : 15000 saves/s -> %s\n",
                    saves.perSecond >= 15000 ? "met" : "NOT met");
    return 0;
}
