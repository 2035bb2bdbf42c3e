// The reference backend's endpoints, over real HTTP on a loopback port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "BackendFixture.hpp"
#include "backend/AccountStore.hpp"

namespace orv {
namespace {

using test::BackendFixture;

// Runs the backend inside the test process through BackendFixture and talks to it with form posts,
// checking status, body, cookie and, where it matters, the stored account or the log. Most tests
// follow the same path: register a player, log in for a session cookie, then send that cookie with
// saves or speech requests. Each test builds its own fixture, with a BackendConfig when it needs
// other settings. This form is a complete valid save for the player Ann, which tests send as it is
// or alter in one place.
const char* kSave =
    "choosechar=1&SLVL=20&money=123.5&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5"
    "&ENERGYLVL=6&PNPost=Ann&RELODINGLVL=7&AllShipBuyChecker=a%2Cb";

TEST(BackendServer, RegistrationAnswersWithPlainTexts) {
    BackendConfig config;
    // The test registers eleven times from one address, so the burst is raised to keep the rate
    // limiter out of the replies.
    config.authBurst = 100;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    EXPECT_EQ(b.Register("ann%40example.org", "pw", "Ann"), "New User created successfully");
    // Each row spoils one thing in an otherwise acceptable sign-up, so the reply points to that
    // rule. %0A decodes to a line feed, and the long name has 26 letters and 7 digits, 33
    // characters, one above the limit.
    const struct {
        const char* email;
        const char* name;
        const char* password;
        const char* reply;
    } cases[] = {
        {"ANN%40example.org", "Bo", "pw", "Email is already registered"},  // e-mail case folded
        {"bo%40example.org", "Ann", "pw", "Player name is already taken"},
        {"", "Bo", "pw", "Email is empty"},
        {"not-an-address", "Bo", "pw", "Email is not valid"},
        {"bo%40example.org", "Bo", "", "Password is empty"},
        {"bo%40example.org", "", "pw", "Player Name is Empty"},
        {"bo%40example.org", "Guest12", "pw", "Player name cannot contain Guest"},
        {"bo%40example.org", "Bo%0A", "pw", "Player name contains characters that are not allowed"},
        {"bo%40example.org", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "pw",
         "Player name is too long (at most 32 characters)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.Register(c.email, c.password, c.name), c.reply) << c.reply;
    // %C3%85 is the UTF-8 form of a letter outside ASCII, which names may contain. The e-mail is
    // the one from the refused rows, so this also shows that none of them created an account.
    EXPECT_EQ(b.Register("bo%40example.org", "pw", "%C3%85sa"), "New User created successfully");
}

TEST(BackendServer, LoginAnswersPlayerDataAndSetsASessionCookie) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40example.org", "s3cret%2Bpw", "Ann"),
              "New User created successfully");

    // The address is written in another case than at registration and must still match. %2B
    // decodes to a plus sign, whereas a bare plus in a form would become a space.
    auto r =
        b.Post("/Orvane/checkpass.php", "EmailPost=Ann%40Example.org&PasswordPost=s3cret%2Bpw");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const std::string cookie = r->get_header_value("Set-Cookie");
    EXPECT_TRUE(cookie.starts_with("orvane_session=")) << cookie;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP has no Secure cookie";
    const auto j = nlohmann::json::parse(r->body);
    for (const char* member :
         {"dob", "regtime", "regdate", "choosechar", "SLVL", "money", "allowtoplay", "position",
          "playername", "LASERLVL", "MAXHPLVL", "SPEEDLVL", "DAMAGELVL", "ENERGYLVL",
          "LASERSPEEDLVL", "RELODINGLVL", "AllShipBuyChecker"})
        EXPECT_TRUE(j.contains(member)) << member;
    EXPECT_EQ(j["allowtoplay"], 1);
    EXPECT_EQ(j["playername"], "Ann");
    EXPECT_EQ(j["dob"], "2000-01-01");
    // A new account starts at level 1 with 100 money.
    EXPECT_EQ(j["SLVL"], 1.0);
    EXPECT_EQ(j["money"], 100.0);

    // A refused login is still a 200, and the client has to read allowtoplay to notice it. A wrong
    // password, an unknown address, empty fields and an empty body are all answered this way, and
    // none of them yields a session.
    for (const char* body : {"EmailPost=ann%40example.org&PasswordPost=wrong",
                             "EmailPost=nobody%40example.org&PasswordPost=s3cret%2Bpw",
                             "EmailPost=&PasswordPost=", ""}) {
        auto refused = b.Post("/Orvane/checkpass.php", body);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200);
        EXPECT_EQ(nlohmann::json::parse(refused->body)["allowtoplay"], 0) << body;
        EXPECT_FALSE(refused->has_header("Set-Cookie")) << body;
    }
    // Checked last, so that it covers the successful login as well as the refused ones.
    EXPECT_FALSE(b.log().Contains("s3cret")) << "no password in the log";
}

TEST(BackendServer, SaveIsAcceptedOnlyForTheSessionsOwnPlayer) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    ASSERT_EQ(b.Register("bo%40x.org", "pw", "Bo"), "New User created successfully");
    const std::string ann = b.Login("ann%40x.org", "pw");
    const std::string bo = b.Login("bo%40x.org", "pw");
    ASSERT_FALSE(ann.empty());

    auto saved = b.Post("/Orvane/SaveData.php", kSave, ann);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    // The seven levels have the distinct values 1 to 7, so two fields swapped on the way to the
    // store would show. %2C in the form arrives as the comma in "a,b".
    const PlayerProgress expected{1, 20, 123.5, 1, 2, 3, 4, 5, 6, 7, "a,b"};
    // Reads the account from the store itself, so the check does not depend on the login reply.
    EXPECT_EQ(b.server().store()->FindByPlayerName("Ann").account->progress, expected);

    const struct {
        const char* what;
        std::string cookie;
        int status;
    } refusals[] = {
        {"no session", "", 403},
        {"another player's session", bo, 403},
        {"a made-up session", "orvane_session=" + std::string(64, 'a'), 403},
        {"a malformed cookie", "orvane_session=../../x", 403},
    };
    // These saves carry 999 instead of 123.5. Repeating the old amount would hide a refused save
    // that was written all the same.
    for (const auto& r : refusals) {
        auto res = b.Post("/Orvane/SaveData.php",
                          std::string(kSave).replace(std::string(kSave).find("123.5"), 5, "999"),
                          r.cookie);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, r.status) << r.what;
    }
    EXPECT_EQ(b.server().store()->FindByPlayerName("Ann").account->progress, expected)
        << "nothing overwritten";

    // Each malformed field is refused with nothing written.
    for (const char* bad : {"money=abc", "money=nan", "money=inf", "money=", "SLVL=1e999"}) {
        std::string body = kSave;
        // The key keeps its equals sign: "money=abc" gives "money=", and the text from there to
        // the next ampersand, "money=123.5", is swapped for the bad field. The other fields stay
        // valid, so the 400 belongs to this one.
        const std::string key = std::string(bad).substr(0, std::string(bad).find('=') + 1);
        const size_t at = body.find(key);
        body.replace(at, body.find('&', at) - at, bad);
        auto res = b.Post("/Orvane/SaveData.php", body, ann);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << bad;
    }
    // The right player on the right session, but most fields are absent: an incomplete save is
    // refused as a whole and not merged into the stored progress.
    auto missing = b.Post("/Orvane/SaveData.php", "PNPost=Ann&money=1", ann);
    EXPECT_EQ(missing->status, 400);
    // A save that names no player is nobody's, even on the player's own session.
    std::string anonymous = std::string(kSave).replace(std::string(kSave).find("123.5"), 5, "999");
    // The pair goes together with its leading ampersand, which leaves a well-formed form that
    // lacks just the player name.
    anonymous.erase(anonymous.find("&PNPost=Ann"), std::string("&PNPost=Ann").size());
    auto unnamed = b.Post("/Orvane/SaveData.php", anonymous, ann);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->status, 403);
    EXPECT_EQ(b.server().store()->FindByPlayerName("Ann").account->progress, expected);

    // The next login returns what was saved.
    std::string body;
    // The third argument receives the body of the login reply, where the client finds its
    // progress.
    ASSERT_FALSE(b.Login("ann%40x.org", "pw", &body).empty());
    EXPECT_EQ(nlohmann::json::parse(body)["money"], 123.5);
    EXPECT_EQ(nlohmann::json::parse(body)["AllShipBuyChecker"], "a,b");
}

TEST(BackendServer, VersionCheckAnswersTheConfiguredText) {
    BackendConfig config;
    config.versionText = "1.2.3";
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    // Sent without registration or cookie: the version check needs no session.
    auto r = b.Post("/Orvane/checkver.php", "EmailPost=email");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "1.2.3");
}

TEST(BackendServer, SpeechIsKeptPerClient) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    ASSERT_EQ(b.Register("bo%40x.org", "pw", "Bo"), "New User created successfully");
    const std::string ann = b.Login("ann%40x.org", "pw");
    const std::string bo = b.Login("bo%40x.org", "pw");

    // Before a client has asked for speech there is no clip to fetch, which gives a 404 and not an
    // empty file.
    auto none = b.Get("/tts/output.mp3", ann);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);

    // Both speak at nearly the same time; each fetches afterwards.
    std::thread other([&] { EXPECT_EQ(b.Post("/tts/tts.php", "msg=Hi", bo)->status, 200); });
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=Welcome+Ann%2C+your+ship+is+ready+for+a+long+patrol", ann)
                  ->status,
              200);
    // Both posts must be finished before either clip is fetched, and the thread uses locals of the
    // test by reference.
    other.join();
    auto annClip = b.Get("/tts/output.mp3", ann);
    auto boClip = b.Get("/tts/output.mp3", bo);
    ASSERT_TRUE(annClip && boClip);
    EXPECT_EQ(annClip->status, 200);
    EXPECT_EQ(annClip->get_header_value("Content-Type"), "audio/mpeg");
    // The first text is many times longer than "Hi". If the two clients shared one clip the sizes
    // would be equal, and if the clips were swapped the comparison would turn round.
    EXPECT_GT(annClip->body.size(), 2 * boClip->body.size())
        << "each client hears its own, longer, text";

    // Without a session the address identifies the client; an empty text still makes a clip.
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=")->status, 200);
    auto anonymous = b.Get("/tts/output.mp3");
    EXPECT_EQ(anonymous->status, 200);
    EXPECT_GT(anonymous->body.size(), 0u);

    // 501 characters are over the limit for one text. The refusal is a 413, as for an oversized
    // form.
    auto tooLong = b.Post("/tts/tts.php", "msg=" + std::string(501, 'a'));
    EXPECT_EQ(tooLong->status, 413);
}

TEST(BackendServer, LoginAndRegistrationAreRateLimitedPerAddress) {
    BackendConfig config;
    // The burst is what an address may spend at once. At 3 per minute a used request comes back
    // after about 20 seconds, so the fourth one in quick succession is refused.
    config.authBurst = 3;
    config.authPerMinute = 3;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.Post("/Orvane/checkpass.php", "EmailPost=a%40b&PasswordPost=x")->status, 200);
    // The three logins before this one failed, which shows that the limit counts attempts and not
    // successes.
    auto limited = b.Post("/Orvane/checkpass.php", "EmailPost=a%40b&PasswordPost=x");
    EXPECT_EQ(limited->status, 429);
    // Registration has its own bucket, limited the same way.
    for (int i = 0; i < 3; ++i)
        b.Register("r" + std::to_string(i) + "%40x", "pw", "R" + std::to_string(i));
    // Three registrations were still possible after the login limit was reached; the fourth meets
    // the limit of its own bucket.
    EXPECT_EQ(b.Post("/Orvane/CreateNewUser.php",
                     "EmailPost=z%40x&PasswordPost=pw&playernamePost=Z&dateofbirthPost=")
                  ->status,
              429);
    // Saves are not limited.
    EXPECT_EQ(b.Post("/Orvane/SaveData.php", kSave)->status, 403);
}

TEST(BackendServer, RefusesOversizedAndMalformedRequests) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    auto big = b.Post("/Orvane/CreateNewUser.php", "EmailPost=" + std::string(20000, 'a'));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // %zz is not a valid escape, since two hexadecimal digits must follow the percent sign. The
    // form is refused and not read literally.
    auto badEscape = b.Post("/Orvane/CreateNewUser.php", "EmailPost=%zz");
    EXPECT_EQ(badEscape->status, 400);
    EXPECT_EQ(b.Get("/Orvane/other.php")->status, 404);
    auto health = b.Get("/healthz");
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok");
}

TEST(BackendServer, ServesTlsWithASecureCookie) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl not installed";
    test::TempDir dir;
    const std::string cert = (dir.path() / "cert.pem").string(),
                      key = (dir.path() / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    BackendConfig config;
    config.tlsCert = cert;
    config.tlsKey = key;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    EXPECT_TRUE(b.BaseUrl().starts_with("https://127.0.0.1:"));
    httplib::SSLClient client("127.0.0.1", b.server().port());
    // A self-signed certificate is its own issuer. Naming it as the authority lets verification
    // stay switched on and still succeed.
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    const char* form = "application/x-www-form-urlencoded";
    ASSERT_EQ(client
                  .Post("/Orvane/CreateNewUser.php",
                        "EmailPost=a%40b&PasswordPost=pw&playernamePost=A&dateofbirthPost=", form)
                  ->body,
              "New User created successfully");
    auto login = client.Post("/Orvane/checkpass.php", "EmailPost=a%40b&PasswordPost=pw", form);
    ASSERT_TRUE(login);
    // The plain HTTP login sets its cookie without this attribute; over TLS it must be there, so
    // that clients do not send the session unencrypted.
    EXPECT_NE(login->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
}

TEST(BackendServer, DoesNotStartOnAnUnusableDatabase) {
    BackendConfig config;
    // SQLite can create a missing file but not the directories above it, so opening this path
    // fails.
    config.database = "sqlite:/nonexistent-dir/deeper/db.sqlite3";
    BackendFixture b(config);
    EXPECT_FALSE(b.started());
    // The start must fail with a reason in the log, not just with a false result.
    EXPECT_TRUE(b.log().Contains("database is unusable"));
}

}  // namespace
}  // namespace orv
