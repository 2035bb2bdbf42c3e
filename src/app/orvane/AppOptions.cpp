/*
 * Turns the command line into an AppOptions value and supplies the help text. One pass from left
 * to right fills plain fields for this run, while options that stand for a game setting are stored
 * as text in o.settings under the setting's key. A bad value or unknown option adds a message to
 * o.errors and the pass goes on, so one run can report several mistakes. Nothing is printed here
 * and the process is not ended; the caller has to look at errors, help and version itself.
 */
#include "AppOptions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/ShipVariant.hpp"

namespace orv {

namespace {
// Reads a number only if it makes up the whole text. Unlike strtol, from_chars skips no leading
// blanks, takes no plus sign and ignores the locale. It reports a value too large for T as an
// error and then leaves out unchanged.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The second test is what refuses trailing text: 12x converts to 12 without an error, but
    // stops at the x.
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

// The text is written by hand, apart from the parser: a new option needs a line here as well as a
// branch in ParseAppOptions, and defaults quoted here have to follow the places that set them.
std::string AppUsage() {
    return "Usage: orvane [options]\n"
           "  --headless              run without a window or sound (bots, servers, tests)\n"
           "  --seconds S             stop after S seconds of game time\n"
           "  --frames N              stop after N frames\n"
           "  --fast                  headless: do not wait for real time between frames\n"
           "  --screenshot FILE.png   save the last rendered frame (with --frames)\n"
           "  --screenshot-on TEXT [S]  end with the screenshot S seconds after a log line\n"
           "                          holding TEXT (desktop)\n"
           "  --snapshot-on TEXT FILE.png [S]  save a frame S seconds after a log line holding\n"
           "                          TEXT and go on (repeatable; desktop)\n"
           "  --scene N               first scene to load (default 0)\n"
           "  --data-dir DIR          where the profile and credentials live\n"
           "                          (default $ORVANE_DATA_DIR, else $XDG_DATA_HOME/orvane)\n"
           "  --backend URL           backend base URL (setting BackendBaseUrl; default:\n"
           "                          a built-in backend on a loopback port)\n"
           "  --config FILE           read \"Key = value\" settings from FILE\n"
           "  --seed N                seed of the game's random numbers (setting RandomSeed;\n"
           "                          default: a new seed each run)\n"
           "  --log-level LEVEL       lowest level on the console: debug, info (default),\n"
           "                          warning or error (setting LogLevel)\n"
           "  --set KEY=VALUE         set any setting (repeatable); for the window:\n"
           "                          WindowWidth, WindowHeight (1280x720), Fullscreen (false),\n"
           "                          VSync (true), MaxFps (0 = no cap), Antialiasing (4 on\n"
           "                          a graphics processor, 0 on a software rasteriser),\n"
           "                          MouseSensitivity (0.1), UiFont (a .ttf file),\n"
           "                          GraphicsApi (gl33 = OpenGL 3.3, gles3 = OpenGL ES 3.0),\n"
           "                          ScreenDpi (0 = the display's)\n"
           "  --safe-area L,T,R,B     keep the interface this many pixels from each edge, as\n"
           "                          around a phone's notch (setting SafeArea)\n"
           "Battle runner (headless tests, bots, operators):\n"
           "  --battle                go straight into the battle (scene 2)\n"
           "  --name NAME             pilot name for this run (default: the profile's, else\n"
           "                          \"Pilot\" and six random digits)\n"
           "  --ship TYPE:LEVEL       ship variant, e.g. 0:1 or 2:100\n"
           "  --profile KEY=VALUE     profile value before the battle (repeatable; numbers are\n"
           "                          stored as floats, \"text\" in quotes as strings)\n"
           "  --session MODE          auto (default), host, join HOST:PORT, dedicated HOST:PORT\n"
           "  --steps N               stop after N fixed steps\n"
           "  --input FILE            timed input events (JSON list)\n"
           "  --bot                   a simple pilot that chases and shoots the nearest ship\n"
           "  --report FILE.json      at exit, what this peer saw of every ship and the session\n"
           "  --report-every S        also write the report every S seconds of game time\n"
           "  --version               print the version\n"
           "  --help                  print this text\n"
           "Exit codes: 0 a normal end (quit, a limit reached, the battle over); 1 the game\n"
           "could not run (no window, a report that cannot be written); 2 a bad command line,\n"
           "setting, config or input file; 3 the data directory cannot be used; 4 the backend\n"
           "does not answer (headless); 5 the battle never started (port taken, nobody answered, "
           "refused);\n"
           "6 the battle was lost from the other side (host left, connection lost).\n";
}

// Returns a result even when there were errors; a rejected option leaves its field or setting as
// it was. Repeating an option that fills a plain field keeps the last valid value, while --profile
// and --snapshot-on add an entry each time.
AppOptions ParseAppOptions(int argc, char** argv) {
    AppOptions o;
    // Fetches an option's value and moves the loop's own index onto it, so the value is not read
    // as an option next. At the end of the line it records the error and returns null, which is
    // why the branches below have no else for a missing value.
    auto need = [&](int& i, std::string_view flag) -> const char* {
        if (i + 1 >= argc) {
            o.errors.push_back(std::string(flag) + " needs a value");
            return nullptr;
        }
        return argv[++i];
    };
    // Starts at 1 to pass over the program name.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--fast")
            o.fast = true;
        else if (a == "--seconds") {
            if (const char* v = need(i, a)) {
                // Stays unset until ParseNumber succeeds; the && chain keeps it from being read
                // before that. The isfinite test is needed because from_chars also accepts inf and
                // nan. Zero is allowed.
                double s;
                if (ParseNumber(std::string_view(v), s) && std::isfinite(s) && s >= 0)
                    o.seconds = s;
                else
                    o.errors.push_back("--seconds needs a number of seconds, not \"" +
                                       std::string(v) + "\"");
            }
        } else if (a == "--frames") {
            if (const char* v = need(i, a)) {
                // Signed, so that -5 is read as a number and then turned down by the range test; 0
                // is accepted.
                long long n;
                if (ParseNumber(std::string_view(v), n) && n >= 0)
                    o.frames = n;
                else
                    o.errors.push_back("--frames needs a whole number, not \"" + std::string(v) +
                                       "\"");
            }
        } else if (a == "--scene") {
            if (const char* v = need(i, a)) {
                int n;
                if (ParseNumber(std::string_view(v), n) && n >= 0 && n <= 3)
                    o.startScene = n;
                else
                    o.errors.push_back("--scene needs 0, 1, 2 or 3, not \"" + std::string(v) +
                                       "\"");
            }
        } else if (a == "--battle") {
            o.battle = true;
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--name") {
            if (const char* v = need(i, a)) o.pilotName = v;
        } else if (a == "--ship") {
            if (const char* v = need(i, a)) {
                std::string_view sv = v;
                auto colon = sv.find(':');
                // Whole numbers only, so 1.5:20 is refused. They become floats afterwards because
                // the level table and o.ship hold floats.
                int t = 0, l = 0;
                // The order of the tests matters: substr is reached only once a colon was found,
                // and the range and table tests only once both parts were read. 2:100 passes,
                // while 0:30 is well formed but fails because 30 is not a ship level.
                const bool known =
                    colon != std::string_view::npos && ParseNumber(sv.substr(0, colon), t) &&
                    ParseNumber(sv.substr(colon + 1), l) && t >= 0 && t < kShipTypeCount &&
                    std::find(kShipLevels.begin(), kShipLevels.end(), static_cast<float>(l)) !=
                        kShipLevels.end();
                if (known)
                    o.ship = std::make_pair(static_cast<float>(t), static_cast<float>(l));
                else
                    o.errors.push_back(
                        "--ship needs TYPE:LEVEL with type 0, 1 or 2 and level 1, "
                        "20, 40, 60, 80 or 100 (e.g. 0:1), not \"" +
                        std::string(v) + "\"");
            }
        } else if (a == "--profile") {
            if (const char* v = need(i, a)) {
                std::string_view kv = v;
                // Splits at the first equals sign, so a value may contain more of them: note=a=b
                // gives the key note and the value a=b. An empty key is refused, an empty value is
                // kept.
                auto eq = kv.find('=');
                if (eq == std::string_view::npos || eq == 0)
                    o.errors.push_back("--profile needs KEY=VALUE");
                else
                    o.profile.emplace_back(std::string(kv.substr(0, eq)),
                                           std::string(kv.substr(eq + 1)));
            }
        } else if (a == "--session") {
            if (const char* v = need(i, a)) {
                std::string_view mode = v;
                // These two modes stand alone. join and dedicated take one more word, and if the
                // line ends before it they fall through to the general message at the bottom.
                if (mode == "auto" || mode == "host") {
                    o.settings.Set("SessionMode", mode);
                } else if ((mode == "join" || mode == "dedicated") && i + 1 < argc) {
                    // Second step of the index in this branch: need took the mode, this takes the
                    // target. It is used up even when it turns out wrong, so it is not reported
                    // again as an unknown option.
                    std::string_view target = argv[++i];
                    // Searches from the right because a host can hold colons itself: ::1:7777
                    // splits into ::1 and 7777.
                    auto colon = target.rfind(':');
                    int port = 0;
                    if (colon == std::string_view::npos ||
                        !ParseNumber(target.substr(colon + 1), port) || port <= 0 || port > 65535) {
                        o.errors.push_back("--session " + std::string(mode) + " needs HOST:PORT");
                    } else {
                        // Set together and only after the port has passed, so a bad target does
                        // not leave a mode without its address. The port is stored as the text
                        // given; the parsed number served only for the check.
                        o.settings.Set("SessionMode", mode);
                        o.settings.Set("SessionAddress", target.substr(0, colon));
                        o.settings.Set("SessionPort", target.substr(colon + 1));
                    }
                } else {
                    o.errors.push_back(
                        "--session needs auto, host, join HOST:PORT or dedicated HOST:PORT");
                }
            }
        } else if (a == "--steps") {
            if (const char* v = need(i, a)) {
                long long n;
                if (ParseNumber(std::string_view(v), n) && n >= 0)
                    o.steps = n;
                else
                    o.errors.push_back("--steps needs a whole number, not \"" + std::string(v) +
                                       "\"");
            }
        } else if (a == "--input") {
            if (const char* v = need(i, a)) o.inputFile = v;
        } else if (a == "--report") {
            if (const char* v = need(i, a)) o.reportFile = v;
        } else if (a == "--report-every") {
            if (const char* v = need(i, a)) {
                // Zero is refused here, unlike for --seconds, since this is the interval between
                // two reports.
                double s;
                if (ParseNumber(std::string_view(v), s) && s > 0 && std::isfinite(s))
                    o.reportEvery = s;
                else
                    o.errors.push_back("--report-every needs a number of seconds above 0, not \"" +
                                       std::string(v) + "\"");
            }
        } else if (a == "--screenshot") {
            if (const char* v = need(i, a)) o.screenshot = v;
        } else if (a == "--screenshot-on") {
            if (const char* v = need(i, a)) o.screenshotOn = v;
            // The delay is optional, so the next word is only looked at, not fetched with need,
            // and the index moves on only if it is a number of at least 0. In --screenshot-on
            // Ready 2.5 the 2.5 is used up; in --screenshot-on Ready --battle the loop goes on to
            // read --battle as an option.
            double delay;
            if (i + 1 < argc && ParseNumber(std::string_view(argv[i + 1]), delay) && delay >= 0) {
                o.screenshotDelay = delay;
                ++i;
            }
        } else if (a == "--snapshot-on") {
            // Gathered in a local first and added to the list only when both text and file are
            // there, so an incomplete request never reaches o.snapshots. The delay after them is
            // optional in the same way as above.
            AppOptions::Snapshot snap;
            if (const char* v = need(i, a)) snap.text = v;
            if (const char* v = need(i, a)) snap.file = v;
            double delay;
            if (i + 1 < argc && ParseNumber(std::string_view(argv[i + 1]), delay) && delay >= 0) {
                snap.delay = delay;
                ++i;
            }
            if (snap.text.empty() || snap.file.empty())
                o.errors.push_back("--snapshot-on needs a text and a file");
            else
                o.snapshots.push_back(std::move(snap));
        } else if (a == "--data-dir") {
            if (const char* v = need(i, a)) {
                // An empty argument, such as a quoted shell variable with no value, still counts
                // as a value for need, so it has to be caught here.
                if (*v == '\0')
                    o.errors.push_back("--data-dir needs a directory, not an empty text");
                else
                    o.settings.Set("DataDir", v);
            }
        } else if (a == "--safe-area") {
            // Checked with every other setting before the game starts.
            if (const char* v = need(i, a)) o.settings.Set("SafeArea", v);
        } else if (a == "--backend") {
            if (const char* v = need(i, a)) o.settings.Set("BackendBaseUrl", v);
        } else if (a == "--config") {
            if (const char* v = need(i, a)) {
                // The file is read at this point of the pass, so its settings are applied in
                // command line order with those of --set, --seed and the rest. Each problem
                // LoadFile returns becomes an error of its own, marked with the option's name.
                for (auto& p : o.settings.LoadFile(v, true)) o.errors.push_back("--config " + p);
            }
        } else if (a == "--seed") {
            if (const char* v = need(i, a)) {
                // Parsed only as a check; the setting receives the original text. The unsigned
                // type allows seeds up to 2^64 - 1, and from_chars refuses a minus sign for it.
                unsigned long long n;
                if (ParseNumber(std::string_view(v), n))
                    o.settings.Set("RandomSeed", v);
                else
                    o.errors.push_back("--seed needs a whole number, not \"" + std::string(v) +
                                       "\"");
            }
        } else if (a == "--log-level") {
            // The level is stored as given; no list of valid names is consulted here.
            if (const char* v = need(i, a)) o.settings.Set("LogLevel", v);
        } else if (a == "--set") {
            if (const char* v = need(i, a)) {
                std::string_view kv = v;
                // Same split as for --profile: the first equals sign ends the key, so the value
                // may hold others. The key is not compared with known settings here.
                auto eq = kv.find('=');
                if (eq == std::string_view::npos || eq == 0)
                    o.errors.push_back("--set needs KEY=VALUE");
                else
                    o.settings.Set(kv.substr(0, eq), kv.substr(eq + 1));
            }
        } else {
            // Stray words without dashes end up here too, for instance the second half of a pilot
            // name that was not quoted.
            o.errors.push_back("unknown option \"" + std::string(a) + "\" (try --help)");
        }
    }
    return o;
}

}  // namespace orv
