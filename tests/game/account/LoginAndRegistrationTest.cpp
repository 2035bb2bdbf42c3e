// Login, registration and version check through the real client against the real backend.
#include "AccountFixture.hpp"
#include "engine/store/ProfileKeys.hpp"

namespace orv::test {
namespace {

TEST_F(AccountTest, AcceptedLoginFillsTheProfileAndLoadsTheHangar) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    // The values follow the order ship type, ship level, money, then the seven upgrade levels and
    // the ownership text. The levels run from 1 to 7 without a repeat, so two members swapped on
    // the way to the profile would fail the checks below.
    ASSERT_EQ(server_->store()->SaveProgress("Ann", {2, 40, 123.5, 1, 2, 3, 4, 5, 6, 7, "owned"}),
              SaveResult::Saved);
    // Emptied so that the last check of the test covers the login alone: an accepted login speaks
    // nothing.
    s.spoken.clear();

    s.emailField = "Ann@Example.org";  // what the field holds when the reply arrives
    // Differs from the "pw" that is sent, so the credential check below can tell the field's text
    // from the routine's argument.
    s.passwordField = "typed pw";
    s.StartRoutine(AuthenticateRoutine(s, Url(kLoginPath), "ANN@example.org", "pw"));
    // Can be read before any frame has run, because starting the routine already runs it up to its
    // first wait.
    EXPECT_EQ(s.message(), "Logging...") << "shown before the request goes out";
    ASSERT_TRUE(Settle());

    ProfileStore& p = world_->runtime().profile();
    EXPECT_EQ(p.GetString(ProfileKeys::kUsername), "Ann@Example.org");
    EXPECT_EQ(world_->runtime().credentials().Read(ProfileKeys::kPassword), "typed pw");
    EXPECT_FALSE(p.HasKey(ProfileKeys::kPassword))
        << "the password never goes to the plain profile";
    EXPECT_EQ(p.GetString(ProfileKeys::kPlayerName), "Ann");
    EXPECT_EQ(p.GetFloat(ProfileKeys::kMoney), 123.5f);
    const std::pair<std::string_view, float> levels[] = {
        {ProfileKeys::kLaserLevel, 1},  {ProfileKeys::kMaxHealthLevel, 2},
        {ProfileKeys::kSpeedLevel, 3},  {ProfileKeys::kLaserSpeedLevel, 4},
        {ProfileKeys::kDamageLevel, 5}, {ProfileKeys::kEnergyLevel, 6},
        {ProfileKeys::kReloadLevel, 7}};
    for (const auto& [key, value] : levels) EXPECT_EQ(p.GetFloat(key), value) << key;
    EXPECT_EQ(p.GetString(ProfileKeys::kShipOwnership), "owned");
    EXPECT_EQ(p.GetFloat(ProfileKeys::kShipType), 2.0f);
    EXPECT_EQ(p.GetFloat(ProfileKeys::kShipLevel), 40.0f);
    EXPECT_EQ(s.scenesLoaded, std::vector<int>{1});
    EXPECT_TRUE(s.spoken.empty());
}

TEST_F(AccountTest, LoginMapsShipTypeAndLevel) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    // Ship types 1 and 2 are stored as they are, and the other types tried here become 0: 1.5 is
    // not rounded to 1 or 2, and 3 and -1 are out of range. A level of 0 is raised to 1, while 7
    // passes through unchanged, so levels are not snapped to steps of 20.
    const struct {
        double choosechar, slvl;
        float storedType, storedLevel;
    } cases[] = {
        {1, 20, 1, 20}, {2, 100, 2, 100}, {0, 1, 0, 1}, {1.5, 60, 0, 60},
        {3, 80, 0, 80}, {-1, 0, 0, 1},    {2, 7, 2, 7},
    };
    for (const auto& c : cases) {
        PlayerProgress progress;
        progress.choosechar = c.choosechar;
        progress.SLVL = c.slvl;
        ASSERT_EQ(server_->store()->SaveProgress("Ann", progress), SaveResult::Saved);
        // The logins share one screen and one profile, so each pass has to overwrite what the pass
        // before it stored.
        Login(s, "ann@example.org");
        EXPECT_EQ(world_->runtime().profile().GetFloat(ProfileKeys::kShipType), c.storedType)
            << c.choosechar;
        EXPECT_EQ(world_->runtime().profile().GetFloat(ProfileKeys::kShipLevel), c.storedLevel)
            << c.slvl;
    }
}

TEST_F(AccountTest, RefusedLoginShowsAndSpeaksAndLeavesTheProfile) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    // An empty password is refused by the backend with the same text as a wrong one; this routine
    // does not check for it beforehand.
    for (const char* password : {"wrong", ""}) {
        s.spoken.clear();
        Login(s, "ann@example.org", password);
        EXPECT_EQ(s.message(), "Wrong email or password");
        EXPECT_EQ(s.spoken, std::vector<std::string>{"Wrong email or password"});
    }
    // Asks for the key itself and not its value, since a default written by a refused login would
    // look the same as nothing stored.
    EXPECT_FALSE(world_->runtime().profile().HasKey(ProfileKeys::kPlayerName));
    EXPECT_FALSE(world_->runtime().profile().HasKey(ProfileKeys::kUsername));
    EXPECT_TRUE(s.scenesLoaded.empty());
}

TEST_F(AccountTest, EmptyLoginReplyLogsSpeaksAfterAPause) {
    ScriptedServer scripted;
    // The transfer itself succeeds here, so the routine takes the path of a reply that cannot be
    // read and not that of a failed transfer.
    scripted.body = "";
    Screen& s = NewScreen();
    s.StartRoutine(AuthenticateRoutine(s, scripted.Url() + std::string(kLoginPath), "a@b", "pw"));
    // Stops at the first frame that shows the text. Waiting for everything to finish would run
    // past the pause, and the check that nothing has been spoken yet would come too late.
    ASSERT_TRUE(StepUntil([&] { return s.message() == "Wrong email or password"; }));
    CaptureLogSink& log = world_->logs();
    EXPECT_EQ(log.Count("JSON string is null or empty."), 1);
    EXPECT_TRUE(s.spoken.empty()) << "not before the pause";
    world_->RunSeconds(0.12);
    EXPECT_TRUE(log.Contains("Failed to deserialize JSON. The JSON might be empty or malformed."));
    // The count goes from 1 to 2 across the pause, so the empty reply is reported once before the
    // text is shown and once more after it.
    EXPECT_EQ(log.Count("JSON string is null or empty."), 2);
    EXPECT_EQ(s.spoken, std::vector<std::string>{"Wrong email or password"});
    EXPECT_TRUE(s.scenesLoaded.empty());
}

TEST_F(AccountTest, UnreadableOrPartialLoginReplies) {
    ScriptedServer scripted;
    // Unreadable and Refused look alike to the player, with the same text shown and spoken. They
    // differ in the log, where only an unreadable reply leaves a deserializing error.
    enum class Outcome { Accepted, Unreadable, Refused };
    const struct {
        const char* body;
        Outcome outcome;
    } cases[] = {
        {"{not json", Outcome::Unreadable},
        {"[1,2]", Outcome::Unreadable},
        {"{\"allowtoplay\":\"1\"}", Outcome::Unreadable},  // a text where a number belongs
        {"{\"allowtoplay\":1.5}", Outcome::Unreadable},
        {"<html>Service Unavailable</html>", Outcome::Unreadable},
        // Without "allowtoplay" the player is not allowed to play, whatever else is there.
        {"{}", Outcome::Refused},
        {"{\"playername\":\"Eve\",\"money\":9,\"SLVL\":20}", Outcome::Refused},
        {"{\"allowtoplay\":null,\"playername\":\"Eve\"}", Outcome::Refused},
        {"{\"allowtoplay\":1}", Outcome::Accepted},  // every absent member keeps its default
        {"{\"allowtoplay\":1,\"Money\":5,\"money\":2.5,\"playername\":\"Bo\",\"extra\":[1]}",
         Outcome::Accepted},
    };
    for (const auto& c : cases) {
        // The world is shared by the cases, so an error logged for an unreadable body would
        // otherwise still be there when a refused one is checked.
        world_->logs().Clear();
        // A new screen per case starts with no loaded scenes and no spoken texts, which lets the
        // checks below compare whole lists.
        Screen& s = NewScreen();
        scripted.body = c.body;
        s.StartRoutine(
            AuthenticateRoutine(s, scripted.Url() + std::string(kLoginPath), "a@b", "pw"));
        ASSERT_TRUE(Settle());
        if (c.outcome == Outcome::Accepted) {
            EXPECT_EQ(s.scenesLoaded, std::vector<int>{1}) << c.body;
            EXPECT_EQ(world_->runtime().profile().GetFloat(ProfileKeys::kShipLevel), 1.0f)
                << "SLVL absent reads 0, stored as 1";
        } else {
            EXPECT_EQ(s.message(), "Wrong email or password") << c.body;
            // Compares two truth values, so the log entry must be present for an unreadable body
            // and absent for a refused one.
            EXPECT_EQ(world_->logs().Contains("Error deserializing JSON: "),
                      c.outcome == Outcome::Unreadable)
                << c.body;
            EXPECT_EQ(s.spoken, std::vector<std::string>{"Wrong email or password"}) << c.body;
            EXPECT_TRUE(s.scenesLoaded.empty()) << c.body;
            // The name is compared instead of the key being looked up, because the profile lives
            // through the whole loop and an accepted case may have written the key.
            EXPECT_NE(world_->runtime().profile().GetString(ProfileKeys::kPlayerName), "Eve")
                << c.body;
        }
    }
    // Reads what the last accepted case left behind, so an accepted case added after it would
    // change the values expected here.
    EXPECT_EQ(world_->runtime().profile().GetString(ProfileKeys::kPlayerName), "Bo");
    EXPECT_EQ(world_->runtime().profile().GetFloat(ProfileKeys::kMoney), 2.5f)
        << "\"money\" is read, \"Money\" ignored";
}

TEST_F(AccountTest, TransferFailuresShowTheErrorDescription) {
    Screen& s = NewScreen();
    // Relies on nothing listening on this loopback port, so that the connection fails without a
    // reply.
    const std::string closed = "http://127.0.0.1:1";
    s.StartRoutine(AuthenticateRoutine(s, closed + std::string(kLoginPath), "a@b", "pw"));
    s.StartRoutine(CheckVersion(s, closed + std::string(kVersionCheckPath)));
    s.StartRoutine(
        RegisterNewPlayerContinu(s, closed + std::string(kRegistrationPath), "a@b", "pw", "A", ""));
    ASSERT_TRUE(Settle());
    // Each of the three routines shows its progress text as it starts, which fills entries 0 to 2.
    // The errors follow as entries 3 to 5, in whatever order the transfers fail.
    ASSERT_EQ(s.messages.size(), 6u);
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_TRUE(s.messages[i].starts_with("Error: ")) << s.messages[i];
        // "Error: " is 7 characters long, so a longer message must carry a description after the
        // prefix.
        EXPECT_GT(s.messages[i].size(), 7u);
    }
    // An HTTP error status is a failed transfer too.
    ScriptedServer scripted;
    scripted.status = 500;
    // This body would be accepted with a good status, so the test shows that the status decides
    // before the body is looked at.
    scripted.body = "{\"allowtoplay\":1}";
    s.StartRoutine(AuthenticateRoutine(s, scripted.Url() + std::string(kLoginPath), "a@b", "pw"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.message(), "Error: HTTP/1.1 500 Internal Server Error");
    EXPECT_TRUE(s.scenesLoaded.empty());
}

TEST_F(AccountTest, RegistrationShowsTheBackendsText) {
    Screen& s = NewScreen();
    s.StartRoutine(RegisterNewPlayerContinu(s, Url(kRegistrationPath), "ann@example.org", "pw",
                                            "Ann", "2000"));
    EXPECT_EQ(s.message(), "Saving...");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.message(), "New User created successfully");
    EXPECT_EQ(s.spoken,
              std::vector<std::string>{
                  "New User created successfully. Please type username and password to login"});
    EXPECT_EQ(s.loginPageShown, 1);

    const struct {
        const char* email;
        const char* name;
        const char* text;
    } refusals[] = {
        {"ann@example.org", "Bo", "Email is already registered"},
        {"bo@example.org", "Ann", "Player name is already taken"},
        {"bo@example.org", "Guest7", "Player name cannot contain Guest"},
    };
    for (const auto& r : refusals) {
        s.StartRoutine(
            RegisterNewPlayerContinu(s, Url(kRegistrationPath), r.email, "pw", r.name, "2000"));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(s.message(), r.text);
    }
    // Both counts still stem from the successful registration at the top; a refusal is shown but
    // neither spoken nor followed by the login page.
    EXPECT_EQ(s.spoken.size(), 1u);
    EXPECT_EQ(s.loginPageShown, 1);

    // The success text with a line break after it is some other text.
    ScriptedServer scripted;
    scripted.body = "New User created successfully\n";
    s.StartRoutine(RegisterNewPlayerContinu(s, scripted.Url() + std::string(kRegistrationPath),
                                            "c@d", "pw", "C", ""));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.message(), "New User created successfully\n");
    EXPECT_EQ(s.loginPageShown, 1);
    EXPECT_EQ(s.spoken.size(), 1u);
}

TEST_F(AccountTest, VersionCheckComparesExactly) {
    Screen& s = NewScreen();
    s.StartRoutine(CheckVersion(s, Url(kVersionCheckPath)));
    EXPECT_EQ(s.message(), "Checking Version...");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.message(), "you have latest version :)");

    ScriptedServer scripted;
    // None of the replies is trimmed or compared as a number: the right version with a line break,
    // another version and an empty reply give the same verdict.
    for (const std::string& reply :
         {Runtime::ApplicationVersion() + "\n", std::string("9.9.9"), std::string()}) {
        scripted.body = reply;
        s.StartRoutine(CheckVersion(s, scripted.Url() + std::string(kVersionCheckPath)));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(s.message(), "your game appears to be out of date :(") << reply;
    }
}

TEST_F(AccountTest, OverlappingRequestsAreEachHandled) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    s.messages.clear();
    // The version check runs while the player logs in, and Return held starts one login per frame.
    HttpClient& http = HttpService::Of(world_->runtime())->client();
    s.StartRoutine(CheckVersion(s, Url(kVersionCheckPath)));
    s.StartRoutine(AuthenticateRoutine(s, Url(kLoginPath), "ann@example.org", "pw"));
    // No frame has run since the two starts, so neither reply can have been handled yet, however
    // fast the backend is.
    EXPECT_EQ(http.InFlight(), 2u) << "both sent before either reply is handled";
    // Adds two logins to the one already sent, a frame apart. That makes three accepted logins,
    // hence the three entries of scene 1 expected below.
    for (int i = 0; i < 2; ++i) {
        world_->Step();
        s.StartRoutine(AuthenticateRoutine(s, Url(kLoginPath), "ann@example.org", "pw"));
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), "you have latest version :)"), 1);
    EXPECT_EQ(s.scenesLoaded, (std::vector<int>{1, 1, 1}));
}

TEST_F(AccountTest, AReplyArrivingAfterItsOwnerIsGoneIsNotHandled) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    Screen& doomed = NewScreen();
    doomed.StartRoutine(AuthenticateRoutine(doomed, Url(kLoginPath), "ann@example.org", "pw"));
    // The owner goes before a frame has run, while its login is still on the way.
    world_->scene().Destroy(doomed.gameObject());
    // Waits for the transfer to end, so the missing player name means that the reply was ignored
    // and not that it was still to come.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(world_->runtime().profile().HasKey(ProfileKeys::kPlayerName));
}

}  // namespace
}  // namespace orv::test
