// The login screen as it runs in scene 0, driven through its own buttons, fields, toggle and
// keys, against a recording backend that answers each endpoint as a test sets it (slow,
// failing, or not there at all).
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "TestWorld.hpp"
#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "engine/video/VideoPlayer.hpp"
#include "game/account/LoginManager.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "platform/http/CurlHttpClient.hpp"
#include "platform/store/PlatformStores.hpp"

namespace orv::test {
namespace {

/// A backend stand-in: records every request (path and form) and answers each path with the
/// reply a test gives it, after an optional delay.
class RecordingBackend {
public:
    // A path that no test has set is answered with these defaults, 200 and an empty body at once,
    // and not with a 404. The login tests use this: an empty reply from the login endpoint counts
    // as a refused login.
    struct Reply {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };
    // The form is a multimap, so a name sent twice keeps both of its values.
    struct Request {
        std::string path;
        std::multimap<std::string, std::string> form;
        // Gives a marker for a field that was not sent, so that a test can tell it from one sent
        // empty: an absent dateofbirthPost reads "<absent>", an empty one reads "".
        std::string Field(const std::string& name) const {
            auto it = form.find(name);
            return it == form.end() ? std::string("<absent>") : it->second;
        }
    };

    // Sets replies that let a plain Boot go through: the version check gets the running version,
    // and a speech post is accepted while its sound file is missing. The handlers and the port are
    // in place before the thread starts, so Url() is valid as soon as the constructor returns.
    RecordingBackend() {
        replies_["/Orvane/checkver.php"] = {200, Runtime::ApplicationVersion(), {}};
        replies_["/tts/tts.php"] = {200, "ok", {}};
        replies_["/tts/output.mp3"] = {404, "", {}};
        // Runs on the server's own threads while the test thread sets replies and reads requests,
        // so it touches the shared containers only under the mutex. The request is recorded before
        // the delay, which lets a test see one whose reply is still on its way.
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                Request r{req.path, {}};
                for (const auto& [k, v] : req.params) r.form.emplace(k, v);
                requests_.push_back(std::move(r));
                // The reply is copied out under the lock. A later Answer() for the same path
                // therefore changes the next request and not one that is already waiting out its
                // delay.
                auto it = replies_.find(req.path);
                if (it != replies_.end()) reply = it->second;
            }
            // Sleeps after the lock is released. Holding it here would make a slow reply block
            // Requests(), Answer() and the replies to other paths as well.
            std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            res.set_content(reply.body, "text/plain");
        };
        // One request per connection, so that no server thread sits waiting on a kept-open
        // connection for a next request.
        server_.set_keep_alive_max_count(1);
        // The pattern takes in every path, so requests to unexpected endpoints are recorded too.
        server_.Post(".*", answer);
        server_.Get(".*", answer);
        // The system picks a free port, so backends can exist side by side and test runs do not
        // compete for a fixed one.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that comes before the listening loop starts would be lost.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread has to be joined before the members go: it uses server_, and destroying a
    // std::thread that is still joinable ends the program.
    ~RecordingBackend() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Replaces the earlier reply for the path and holds until the next Answer(); Clear() leaves it
    // in place.
    void Answer(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // Returns copies in order of arrival, so the caller can read them without the lock while more
    // requests come in.
    std::vector<Request> Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Request> out;
        for (const auto& r : requests_)
            if (r.path == path) out.push_back(r);
        return out;
    }
    /// The texts posted for speaking, in order.
    std::vector<std::string> Spoken() {
        // Locks only through Requests(). Taking mutex_ here as well would deadlock, since
        // std::mutex cannot be locked twice by the same thread.
        std::vector<std::string> out;
        for (const auto& r : Requests("/tts/tts.php")) out.push_back(r.Field("msg"));
        return out;
    }
    // Forgets the requests but not the replies, so a test can count afresh from this point,
    // without the requests made at start-up or by an earlier case.
    void Clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards replies_ and requests_, which the server's threads and the test thread share.
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
};

/// A profile that remembers which values each flush made durable.
class FlushRecordingStore final : public ProfileStore {
public:
    // Holds the values as of the last flush. A value set but not yet flushed shows in GetFloat()
    // and not here, which is how a test tells stored from durable.
    std::map<std::string, float> durableFloats;
    bool Flush() override {
        // Looks at the two volume keys only, and skips one that was never set. Such a key has no
        // entry, and reading it with operator[] then gives 0.
        for (const char* key : {"MusicVolumeSlider", "volumSlider"})
            if (HasKey(key)) durableFloats[key] = GetFloat(key, 0.0f);
        return true;
    }
    float GetFloat(std::string_view k, float d) const override { return inner_.GetFloat(k, d); }
    void SetFloat(std::string_view k, float v) override { inner_.SetFloat(k, v); }
    int GetInt(std::string_view k, int d) const override { return inner_.GetInt(k, d); }
    void SetInt(std::string_view k, int v) override { inner_.SetInt(k, v); }
    std::string GetString(std::string_view k, std::string_view d) const override {
        return inner_.GetString(k, d);
    }
    void SetString(std::string_view k, std::string_view v) override { inner_.SetString(k, v); }
    bool HasKey(std::string_view k) const override { return inner_.HasKey(k); }
    void DeleteKey(std::string_view k) override { inner_.DeleteKey(k); }

private:
    MemoryProfileStore inner_;
};

/// A credential store that refuses to keep anything.
class RefusingCredentialStore final : public CredentialStore {
public:
    bool Store(std::string_view, std::string_view) override { return false; }
    // The caller may pass no flag. An empty result alone does not say whether anything was stored,
    // so the flag is what tells a missing entry from an empty one.
    std::string Read(std::string_view, bool* found) const override {
        if (found) *found = false;
        return {};
    }
    void Delete(std::string_view) override {}
};

constexpr const char* kLogin = "/Orvane/checkpass.php";
constexpr const char* kRegister = "/Orvane/CreateNewUser.php";
// The tests look for "Ann" and 42.5 in the profile after a login. 42.5 has an exact float value,
// so it can be compared with EXPECT_EQ.
constexpr const char* kAccepted =
    R"({"allowtoplay":1,"playername":"Ann","money":42.5,"choosechar":2,"SLVL":40})";

// Each test has one backend and one data directory, and may Boot several times to play a restart
// of the game. The usual course is Answer(), Boot(), Settle(), then input through Press(), Tap()
// or LogIn(), and Settle() again before looking at what the backend received.
class LoginScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char templ[] = "/tmp/orvane-login-XXXXXX";
        ASSERT_TRUE(mkdtemp(templ));
        dir_ = templ;
    }
    void TearDown() override {
        // The world goes first, because its stores may have been opened on the directory removed
        // below.
        world_.reset();
        // With an error code the removal does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// A fresh runtime (a start of the game) whose stores are `profile`/`credentials`, or the
    /// on-disk stores of the test's data directory when not given.
    void Boot(std::string baseUrl = {}, std::unique_ptr<ProfileStore> profile = nullptr,
              std::unique_ptr<CredentialStore> credentials = nullptr) {
        // Ends the earlier game before the new one opens the same directory. References a test
        // took from the old world, such as its profile, menu or screen, are dead from here on.
        world_.reset();
        TestWorldOptions o;
        // The scene is loaded further down instead, once the stores and the HTTP client are in
        // place: the login screen reads the profile and asks for the version as it starts.
        o.startScene = -1;
        o.settings.Set("BackendBaseUrl", baseUrl.empty() ? backend_.Url() : baseUrl);
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(1, o);
        Runtime& rt = world_->runtime();
        // Without a profile both stores come from the data directory, though credentials passed in
        // still win. With a profile but no credentials, the runtime keeps the credential store it
        // already has.
        if (!profile) {
            Log quiet;
            // The lookup finds nothing for any name and the secret service is off, so the result
            // depends on the test's directory and not on the machine's settings.
            PlatformStores stores = OpenPlatformStores(
                dir_.string(), [](std::string_view) { return std::optional<std::string>(); }, quiet,
                {.useSecretService = false});
            profile = std::move(stores.profile);
            if (!credentials) credentials = std::move(stores.credentials);
        }
        rt.SetProfileStore(std::move(profile));
        if (credentials) rt.SetCredentialStore(std::move(credentials));
        // The real curl client talks to the backend over the loopback address, so these tests
        // cover actual transfers, with their real timing and errors.
        HttpService::Install(rt, std::make_unique<CurlHttpClient>());
        ASSERT_TRUE(rt.LoadSceneNow(0));
        world_->Step();
        screen_ = rt.scene().FindObjectOfType<LoginManager>();
        ASSERT_NE(screen_, nullptr);
        if (!keepIntro_) SkipIntro();  // the page is hidden while the film plays
    }
    Runtime& rt() { return world_->runtime(); }
    LoginManager& screen() { return *screen_; }
    ProfileStore& profile() { return rt().profile(); }
    // The status line is shared by the version check, validation, login, registration and failed
    // speech posts. A later one overwrites an earlier one, so when a test reads it matters.
    std::string Message() { return screen().messageText->text; }
    /// Presses the named button as a click does; a button on a hidden page does nothing.
    void Press(const char* button) {
        Button* found = nullptr;
        // Inactive buttons are searched too, so a misspelt name fails the test while a hidden
        // button is found and simply has no effect. If several share the name, the last one found
        // is pressed.
        for (Button* b : rt().scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == button) found = b;
        ASSERT_NE(found, nullptr) << button;
        found->Press();
        // Runs a frame so that what the click set off, such as a scene change, has happened when
        // the caller looks.
        world_->Step();
    }
    /// A key pressed and released within one frame.
    void Tap(Key k) {
        // The release comes half a step after the press, so both fall inside the first of the two
        // frames run below.
        const double t = world_->now();
        world_->input().KeyDown(t, k);
        world_->input().KeyUp(t + 0.5 * world_->stepSeconds(), k);
        world_->Step();
        world_->Step();
    }
    /// Steps in real time until `done` (transfers take wall-clock time).
    bool StepUntil(const std::function<bool()>& done, double seconds = 10.0) {
        // The limit is real time on a clock that is not affected by changes to the system time;
        // the game's own clock moves by frames and says nothing about a transfer.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline and before any step, so one that already
        // holds returns true without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits until no request is in flight, runs ten frames, and waits again, because a finished
    // reply can start further requests. One wait would return between a login's reply and the
    // speech that follows it.
    bool Settle() {
        HttpClient& http = HttpService::Of(rt())->client();
        const bool ok = StepUntil([&] { return http.InFlight() == 0; });
        world_->RunSteps(10);  // a login's pause, and the speech it starts
        // The second wait stands first in the expression so that it runs even when the first one
        // timed out; that timeout still makes the result false.
        return StepUntil([&] { return http.InFlight() == 0; }) && ok;
    }
    void SkipIntro() {
        Tap(Key::Escape);
        ASSERT_FALSE(screen().video->activeSelf());
    }
    // Returns after the reply has been handled. An accepted login has then left scene 0, so a test
    // must Boot() again before it uses screen().
    void LogIn(const std::string& email, const std::string& password) {
        screen().emailInput->SetText(email);
        screen().passwordInput->SetText(password);
        Press("LoginButton");
        ASSERT_TRUE(Settle());
    }

    RecordingBackend backend_;
    std::filesystem::path dir_;
    std::unique_ptr<TestWorld> world_;
    // Looked up only in Boot(), so it belongs to the scene 0 loaded there and does not follow a
    // later scene change.
    LoginManager* screen_ = nullptr;
    // Has to be set before Boot(), and then holds for every later Boot() of the same test.
    bool keepIntro_ = false;
};

TEST_F(LoginScreen, LoginValidationShowsAndSpeaksItsTexts) {
    Boot();
    ASSERT_TRUE(Settle());
    // The shown and the spoken text differ in one capital letter, so each has its own column. With
    // both fields empty the email is named, as it is checked first.
    const struct {
        const char* email;
        const char* password;
        const char* shown;  // null: the request goes out
        const char* spoken;
    } cases[] = {
        {"", "pw", "Email is empty", "Email is Empty"},
        {"", "", "Email is empty", "Email is Empty"},
        {"a@b", "", "Password is empty", "Password is Empty"},
        {"   ", "pw", nullptr, nullptr},  // spaces are not trimmed
        {"a@b", " ", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Drops the requests of start-up and of the case before, so the counts below belong to
        // this case alone.
        backend_.Clear();
        screen().emailInput->SetText(c.email);
        screen().passwordInput->SetText(c.password);
        Press("LoginButton");
        // Read before Settle(), while the validation text is the latest thing written to the
        // shared status line.
        if (c.shown) {
            EXPECT_EQ(Message(), c.shown) << c.email << "/" << c.password;
        }
        // Beside the field it is about, and nowhere else.
        const AccountField about = c.email[0] ? AccountField::Password : AccountField::Email;
        // With "a@b" and no password, about is Password: that note must read "Password is empty"
        // and the email note must be empty. When the request goes out, shown is null and both
        // notes must be empty.
        for (AccountField f : {AccountField::Email, AccountField::Password})
            EXPECT_EQ(screen().loginNotes.Of(f), c.shown && f == about ? c.shown : "")
                << c.email << "/" << c.password;
        ASSERT_TRUE(Settle());
        const auto sent = backend_.Requests(kLogin);
        if (c.shown) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(backend_.Spoken(), std::vector<std::string>{c.spoken});
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.email << "/" << c.password;
            EXPECT_EQ(sent[0].Field("EmailPost"), c.email);
            EXPECT_EQ(sent[0].Field("PasswordPost"), c.password);
            EXPECT_EQ(Message(), "Wrong email or password") << "the stand-in answers nothing";
        }
    }
}

TEST_F(LoginScreen, RegistrationValidationShowsAndSpeaksItsTexts) {
    Boot();
    ASSERT_TRUE(Settle());
    // The register button does nothing while its page is hidden, so the page has to be opened
    // first.
    Press("GoToRegister");
    ASSERT_TRUE(screen().registyPage->activeSelf());
    ASSERT_FALSE(screen().loginPage->activeSelf());
    using F = AccountField;
    // The rows follow the order of the checks, each passing those before it. "PW" against "pw"
    // shows that the comparison minds case, and an empty confirmation has the same text as an
    // empty password but its own note.
    const struct {
        const char *email, *password, *confirm, *name, *dob;
        const char* refusal;  // null: the request goes out
        AccountField about;   // the field whose note shows it
    } cases[] = {
        {"", "pw", "pw", "Ann", "", "Email is Empty", F::Email},
        {"a@b", "", "pw", "Ann", "", "Password is Empty", F::Password},
        {"a@b", "pw", "", "Ann", "", "Password is Empty", F::ConfirmPassword},
        {"a@b", "pw", "PW", "Ann", "", "Passwords are not Matched", F::ConfirmPassword},
        {"a@b", "pw", "pw", "", "", "Player Name is Empty", F::PlayerName},
        {"", "", "x", "", "", "Email is Empty", F::Email},  // the first test that holds
        {"a@b", "pw", "pw", "Ann", "", nullptr, F::Count},  // no date of birth is fine
    };
    // The backend refuses with status 200 and a plain text, so only the body tells a refusal from
    // a success.
    backend_.Answer(kRegister, {200, "Email already exists", {}});
    for (const auto& c : cases) {
        backend_.Clear();
        screen().RemailInput->SetText(c.email);
        screen().RpasswordInput->SetText(c.password);
        screen().confirmpasswordInput->SetText(c.confirm);
        screen().playerNameInput->SetText(c.name);
        screen().dateOfBirthInput->SetText(c.dob);
        Press("RegisterButton");
        // Also read before Settle(): "Saving..." stands only until the backend's reply replaces
        // it.
        EXPECT_EQ(Message(), c.refusal ? c.refusal : "Saving...") << c.email << "/" << c.name;
        // For the accepted row about is F::Count, which equals none of these four fields, so the
        // null refusal is never used and all four notes must be empty.
        for (AccountField f : {F::Email, F::Password, F::ConfirmPassword, F::PlayerName})
            EXPECT_EQ(screen().registerNotes.Of(f), f == c.about ? c.refusal : "")
                << c.email << "/" << c.name << " note " << static_cast<int>(f);
        ASSERT_TRUE(Settle());
        if (c.refusal) {
            EXPECT_TRUE(backend_.Requests(kRegister).empty());
            EXPECT_EQ(backend_.Spoken(), std::vector<std::string>{c.refusal});
        } else {
            const auto sent = backend_.Requests(kRegister);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].Field("playernamePost"), "Ann");
            // The field is sent though empty; had it been left out, Field() would give "<absent>".
            EXPECT_EQ(sent[0].Field("dateofbirthPost"), "");
            EXPECT_EQ(Message(), "Email already exists") << "the backend's refusal, as it is";
            EXPECT_EQ(screen().registerNotes.Of(F::Email), "Email already exists")
                << "beside the field it names";
            EXPECT_TRUE(screen().registyPage->activeSelf());
        }
    }
    // The exact success text returns to the login page and speaks the longer sentence.
    backend_.Clear();
    backend_.Answer(kRegister, {200, "New User created successfully", {}});
    // The refusal left the page open with the last row still typed in, so pressing again sends the
    // same valid form.
    Press("RegisterButton");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Message(), "New User created successfully");
    EXPECT_TRUE(screen().loginPage->activeSelf());
    EXPECT_FALSE(screen().registyPage->activeSelf());
    EXPECT_EQ(backend_.Spoken(),
              std::vector<std::string>{
                  "New User created successfully. Please type username and password to login"});
}

TEST(FieldOfRefusal, TheBackendsRefusalsGoBesideTheFieldTheyName) {
    using F = AccountField;
    // "Player name" and "Player Name" both count, so the case of the second word does not matter.
    // "Emails" begins like "Email" but is another word and names no field, just as a general
    // refusal or an empty text names none.
    const struct {
        const char* refusal;
        std::optional<AccountField> field;
    } cases[] = {
        {"Email is already registered", F::Email},
        {"Email is not valid", F::Email},
        {"Password is too long", F::Password},
        {"Player name is already taken", F::PlayerName},
        {"Player Name is Empty", F::PlayerName},
        {"Date of birth is not valid", F::DateOfBirth},
        {"Too many attempts, try again later", std::nullopt},
        {"Emails", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldOfRefusal(c.refusal), c.field) << c.refusal;
}

TEST_F(LoginScreen, EachPageOpensWithEmptyFieldsSoNewTypingNeverMergesWithOld) {
    Boot();
    ASSERT_TRUE(Settle());
    screen().emailInput->SetText("ann@example.org");
    screen().passwordInput->SetText("pw");
    Press("GoToRegister");
    for (InputField* f : {screen().RemailInput.Get(), screen().RpasswordInput.Get(),
                          screen().confirmpasswordInput.Get(), screen().playerNameInput.Get(),
                          screen().dateOfBirthInput.Get()})
        f->SetText("earlier");
    // One empty field makes the form refuse itself and leaves a note, so that the reopened page
    // can be checked for a cleared note as well as cleared fields.
    screen().RpasswordInput->SetText("");
    Press("RegisterButton");
    EXPECT_EQ(screen().registerNotes.Of(AccountField::Password), "Password is Empty");
    Press("GoToLogin");
    EXPECT_EQ(screen().emailInput->text(), "") << "remember-me is off";
    EXPECT_EQ(screen().passwordInput->text(), "");
    Press("GoToRegister");
    for (InputField* f : {screen().RemailInput.Get(), screen().RpasswordInput.Get(),
                          screen().confirmpasswordInput.Get(), screen().playerNameInput.Get(),
                          screen().dateOfBirthInput.Get()})
        EXPECT_EQ(f->text(), "") << f->gameObject().name();
    EXPECT_EQ(screen().registerNotes.Of(AccountField::Password), "");
    // Typing now gives what was typed, nothing more.
    screen().RemailInput->Type("bo@example.org");
    EXPECT_EQ(screen().RemailInput->text(), "bo@example.org");
}

TEST_F(LoginScreen, GuestGetsGuestValuesAndANumberFromOneTo9998) {
    auto store = std::make_unique<MemoryProfileStore>();
    // One value that the start-up reset leaves alone and one that it sets to 0, to show that guest
    // play changes neither of them afterwards.
    store->SetString("AllShipBuyChecker", "owned-before");
    store->SetFloat("DAMAGELVL", 5.0f);
    Boot({}, std::move(store));
    // Both start outside the allowed range on the far side, so the first draw replaces both.
    int lowest = 10000, highest = 0;
    // No frame is run between the calls, so the login screen stays in place and can be asked for
    // another name each time.
    for (int i = 0; i < 3000; ++i) {
        screen().LoginAsGuest();
        const std::string name = profile().GetString("PlayerName");
        // substr throws when it starts past the end, so the start is capped at the length.
        // "Guest12" gives "12"; a name shorter than five letters gives no digits and fails the
        // check below instead of throwing.
        const std::string digits = name.substr(std::min<std::size_t>(5, name.size()));
        // Digits only, one to four of them, with no leading zero: "Guest7" and "Guest9998" pass,
        // while "Guest", "Guest0", "Guest07" and "Guest10000" fail.
        ASSERT_TRUE(name.rfind("Guest", 0) == 0 && !digits.empty() && digits.size() <= 4 &&
                    digits[0] != '0' && digits.find_first_not_of("0123456789") == std::string::npos)
            << name;
        lowest = std::min(lowest, std::stoi(digits));
        highest = std::max(highest, std::stoi(digits));
    }
    EXPECT_GE(lowest, 1);
    EXPECT_LE(highest, 9998);
    // 3000 even draws from 9998 numbers miss a spread of 9000 with a chance that is practically
    // zero, so this does not fail by bad luck.
    EXPECT_GT(highest - lowest, 9000) << "drawn over the whole range";
    Press("Guest");
    EXPECT_EQ(rt().scene().buildIndex(), 1) << "the hangar";
    EXPECT_EQ(profile().GetFloat("Money"), 100.0f);
    EXPECT_EQ(profile().GetFloat("SLVL"), 1.0f);
    EXPECT_EQ(profile().GetFloat("choosechar"), 0.0f);
    EXPECT_EQ(profile().GetFloat("DAMAGELVL"), 0.0f) << "the start-up reset stays";
    EXPECT_EQ(profile().GetString("AllShipBuyChecker"), "owned-before");
    EXPECT_TRUE(backend_.Requests(kLogin).empty());
}

TEST_F(LoginScreen, EveryStartResetsTheProfileAndKeepsTheRest) {
    auto store = std::make_unique<MemoryProfileStore>();
    const std::pair<const char*, float> reset[] = {
        {"Money", 0},         {"LASERLVL", 0},  {"MAXHPLVL", 0},  {"SPEEDLVL", 0},
        {"LASERSPEEDLVL", 0}, {"DAMAGELVL", 0}, {"ENERGYLVL", 0}, {"RELODINGLVL", 0},
        {"SLVL", 1},          {"choosechar", 0}};
    // Each key starts 7 above its expected value, so a key that was not reset shows up even where
    // that value is 0: SLVL is stored as 8 and must come back as 1.
    for (const auto& [key, value] : reset) store->SetFloat(key, value + 7.0f);
    store->SetString("PlayerName", "Guest12");
    store->SetString("AllShipBuyChecker", "kept");
    store->SetString("Username", "ann@example.org");
    store->SetFloat("MusicVolumeSlider", 0.4f);
    Boot({}, std::move(store));
    // The fallback tells a name stored as empty from a key that was deleted.
    EXPECT_EQ(profile().GetString("PlayerName", "absent"), "");
    for (const auto& [key, value] : reset) EXPECT_EQ(profile().GetFloat(key), value) << key;
    EXPECT_EQ(profile().GetString("AllShipBuyChecker"), "kept");
    EXPECT_EQ(profile().GetString("Username"), "ann@example.org");
    EXPECT_FLOAT_EQ(profile().GetFloat("MusicVolumeSlider"), 0.4f);
    EXPECT_EQ(screen().versionText->text, "Version: " + Runtime::ApplicationVersion());
}

TEST_F(LoginScreen, RememberMeFillsTheFieldsAfterARestartOnlyWhileOn) {
    backend_.Answer(kLogin, {200, kAccepted, {}});
    // No stores are passed here or below, so each Boot() of this test opens the same directory and
    // sees what the one before left on disk.
    Boot();
    EXPECT_FALSE(screen().saveCredentialsToggle->isOn());
    screen().saveCredentialsToggle->SetIsOn(true);
    LogIn("ann@example.org", "pa55");
    ASSERT_EQ(rt().scene().buildIndex(), 1);
    EXPECT_EQ(profile().GetString("PlayerName"), "Ann");
    EXPECT_EQ(profile().GetFloat("Money"), 42.5f);
    EXPECT_FALSE(profile().HasKey("Password")) << "never in the plain profile";
    rt().profile().Flush();

    Boot();  // the next start of the game
    EXPECT_TRUE(screen().saveCredentialsToggle->isOn());
    EXPECT_EQ(screen().emailInput->text(), "ann@example.org");
    EXPECT_EQ(screen().passwordInput->text(), "pa55");
    EXPECT_EQ(profile().GetString("PlayerName", "absent"), "") << "reset all the same";

    screen().saveCredentialsToggle->SetIsOn(false);
    EXPECT_FALSE(profile().HasKey("Username"));
    // Starts as true, so the check below passes only if Read() really reports the entry missing.
    bool found = true;
    (void)rt().credentials().Read("Password", &found);
    EXPECT_FALSE(found);
    // This restart comes without a Flush() by the test, so the switch-off has to last without its
    // help.
    Boot();
    EXPECT_FALSE(screen().saveCredentialsToggle->isOn());
    // The fallback 7 tells a stored 0 from a missing key.
    EXPECT_EQ(profile().GetInt("SaveCredentials", 7), 0);
    EXPECT_EQ(screen().emailInput->text(), "");
    EXPECT_EQ(screen().passwordInput->text(), "");

    // Logging in with the toggle off still stores the login, unused until switched on.
    LogIn("ann@example.org", "pa55");
    Boot();
    EXPECT_EQ(screen().emailInput->text(), "");
    EXPECT_EQ(profile().GetString("Username"), "ann@example.org");
}

TEST_F(LoginScreen, APlainPasswordMovesToProtectedStorageOnceAndIsNeverLost) {
    {
        auto store = std::make_unique<MemoryProfileStore>();
        store->SetString("Password", "old secret");
        store->SetString("Username", "ann@example.org");
        store->SetInt("SaveCredentials", 1);
        auto credentials = std::make_unique<MemoryCredentialStore>();
        // Boot() takes over both stores, but the objects stay where they are, so these references
        // remain good until the next Boot().
        CredentialStore& kept = *credentials;
        ProfileStore& plain = *store;
        Boot({}, std::move(store), std::move(credentials));
        EXPECT_FALSE(plain.HasKey("Password"));
        EXPECT_EQ(kept.Read("Password"), "old secret");
        EXPECT_EQ(screen().passwordInput->text(), "old secret");
        EXPECT_EQ(world_->logs().Count("moved the remembered password"), 1);
        // Nothing left to move at the next start of the screen.
        rt().LoadSceneNow(0);
        world_->Step();
        EXPECT_EQ(world_->logs().Count("moved the remembered password"), 1);
    }
    {
        auto store = std::make_unique<MemoryProfileStore>();
        store->SetString("Password", "old secret");
        store->SetInt("SaveCredentials", 1);
        ProfileStore& plain = *store;
        // With a credential store that keeps nothing, the password must stay in the profile, and
        // the field is still filled from there.
        Boot({}, std::move(store), std::make_unique<RefusingCredentialStore>());
        EXPECT_EQ(plain.GetString("Password"), "old secret") << "kept for a later try";
        EXPECT_EQ(screen().passwordInput->text(), "old secret");
        EXPECT_GE(world_->logs().Count("could not move the remembered password"), 1);
    }
}

TEST_F(LoginScreen, VersionVerdicts) {
    // The body has to equal the version exactly: one trailing newline already counts as out of
    // date, and so does an empty reply.
    const struct {
        RecordingBackend::Reply reply;
        std::string shown;
    } cases[] = {
        {{200, Runtime::ApplicationVersion(), {}}, "you have latest version :)"},
        {{200, Runtime::ApplicationVersion() + "\n", {}}, "your game appears to be out of date :("},
        {{200, "0.0.1", {}}, "your game appears to be out of date :("},
        {{200, "", {}}, "your game appears to be out of date :("},
        {{503, "busy", {}}, "Error: "},
    };
    // Skipping the film runs more frames, in which the reply could arrive and replace "Checking
    // Version..." before it is looked at.
    keepIntro_ = true;
    for (const auto& c : cases) {
        backend_.Clear();
        // Set before Boot(), because the version check goes out as the screen starts.
        backend_.Answer("/Orvane/checkver.php", c.reply);
        Boot({}, std::make_unique<MemoryProfileStore>());
        EXPECT_EQ(Message(), "Checking Version...");
        ASSERT_TRUE(Settle());
        // Only the beginning is compared, as the error case goes on after "Error: " with details
        // that are not fixed here.
        EXPECT_EQ(Message().substr(0, c.shown.size()), c.shown) << c.reply.body;
        const auto sent = backend_.Requests("/Orvane/checkver.php");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Field("EmailPost"), "email");
    }
}

TEST_F(LoginScreen, AFailedASlowAndAnUnreachableBackendLeaveTheScreenUsable) {
    // Failing: the error is shown, the player can try again at once.
    backend_.Answer(kLogin, {500, "oops", {}});
    Boot({}, std::make_unique<MemoryProfileStore>());
    ASSERT_TRUE(Settle());
    LogIn("ann@example.org", "pw");
    // rfind from position 0 can match only at the very start, so this asks whether the message
    // begins with "Error: ".
    EXPECT_EQ(Message().rfind("Error: ", 0), 0u) << Message();
    EXPECT_NE(Message().find("500"), std::string::npos) << Message();
    backend_.Answer(kLogin, {200, kAccepted, {}});
    LogIn("ann@example.org", "pw");
    EXPECT_EQ(rt().scene().buildIndex(), 1);

    // Slow: "Logging..." stays while the reply is on its way; the pages still switch.
    backend_.Answer(kLogin, {200, "", std::chrono::milliseconds(1500)});
    Boot({}, std::make_unique<MemoryProfileStore>());
    ASSERT_TRUE(Settle());
    screen().emailInput->SetText("ann@example.org");
    screen().passwordInput->SetText("pw");
    Press("LoginButton");
    // These frames have to be over well within the 1.5 seconds the reply is held back, so that the
    // login is still waiting when the message is read.
    world_->RunSteps(20);
    EXPECT_EQ(Message(), "Logging...");
    Press("GoToRegister");
    EXPECT_TRUE(screen().registyPage->activeSelf());
    Press("GoToLogin");
    // The limit of 10 seconds in StepUntil() leaves ample room for the held-back reply.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Message(), "Wrong email or password");
    EXPECT_TRUE(screen().loginPage->activeSelf());

    // Unreachable: every request says so in the status line; guest play still works.
    std::string closed;
    {
        // The backend lives just long enough to be given a port. Once it is destroyed nothing
        // listens there, so a connection is refused instead of timing out.
        RecordingBackend gone;
        closed = gone.Url();
    }
    Boot(closed, std::make_unique<MemoryProfileStore>());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Message().rfind("Error: the backend cannot be reached (", 0), 0u)
        << "the version check: " << Message();
    LogIn("ann@example.org", "pw");
    EXPECT_EQ(Message().rfind("Error: ", 0), 0u) << Message();
    screen().emailInput->SetText("");
    // Called directly and not through Press(), which would run a frame in which the failed speech
    // post could already overwrite the text.
    screen().OnLoginButtonClick();
    EXPECT_EQ(Message(), "Email is empty") << "shown first";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Message().rfind("Error: ", 0), 0u) << "the failed speech post: " << Message();
    Press("Guest");
    EXPECT_EQ(rt().scene().buildIndex(), 1);
}

TEST_F(LoginScreen, EscapeEndsTheFilmThenOpensAndClosesTheMenuAndReturnLogsIn) {
    keepIntro_ = true;
    Boot({}, std::make_unique<MemoryProfileStore>());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(screen().video->activeSelf());
    EXPECT_TRUE(screen().videoPlayer->isPlaying());
    Tap(Key::Escape);
    EXPECT_FALSE(screen().video->activeSelf()) << "the first Escape only ends the film";
    EXPECT_FALSE(screen().videoPlayer->isPlaying());
    EXPECT_FALSE(screen().ESC->activeSelf());
    Tap(Key::Escape);
    EXPECT_TRUE(screen().ESC->activeSelf());
    Tap(Key::Escape);
    EXPECT_FALSE(screen().ESC->activeSelf()) << "a second Escape closes the menu";
    Press("SettingsButton");
    EXPECT_TRUE(screen().ESC->activeSelf());
    Press("Back");
    EXPECT_FALSE(screen().ESC->activeSelf());

    // Return held for three frames sends three logins.
    backend_.Clear();
    screen().emailInput->SetText("ann@example.org");
    screen().passwordInput->SetText("pw");
    const double t = world_->now();
    world_->input().KeyDown(t, Key::Return);
    // The release lies in the middle of a step, so rounding at a frame's edge cannot change the
    // number of frames that see the key held. The four frames run next go past it.
    world_->input().KeyUp(t + 3.5 * world_->stepSeconds(), Key::Return);
    world_->RunSteps(4);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(backend_.Requests(kLogin).size(), 3u);

    // The film also ends by itself, and Return ends it too.
    Boot({}, std::make_unique<MemoryProfileStore>());
    // Runs the film's whole length in game time with no key pressed; the extra tenth of a second
    // carries it past the end.
    world_->RunSeconds(screen().videoPlayer->length + 0.1);
    EXPECT_FALSE(screen().video->activeSelf());
    Boot({}, std::make_unique<MemoryProfileStore>());
    ASSERT_TRUE(Settle());
    Tap(Key::Return);
    EXPECT_FALSE(screen().video->activeSelf());
    // The same key press that ended the film also tried to log in, and the empty fields were
    // refused.
    EXPECT_EQ(Message(), "Email is empty");
}

TEST_F(LoginScreen, FirstRunAudioAndTheTrackChoice) {
    auto first = std::make_unique<FlushRecordingStore>();
    // Taken before the store is handed to Boot(), since the map of flushed values is not part of
    // the ProfileStore interface.
    FlushRecordingStore& store = *first;
    keepIntro_ = true;
    Boot({}, std::move(first));
    SettingsMenu& menu = *screen().menu;
    // Full volume, shown as such: the scene's SoundManager stores 1 before the menu loads.
    EXPECT_FLOAT_EQ(menu.volumSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(rt().audio().listenerVolume(), 1.0f);
    EXPECT_FLOAT_EQ(profile().GetFloat("volumSlider"), 1.0f);
    EXPECT_FLOAT_EQ(menu.MusicVolumeSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(store.durableFloats["MusicVolumeSlider"], 1.0f) << "stored and flushed";
    EXPECT_FLOAT_EQ(menu.BGmusic->volume(), 1.0f);
    EXPECT_FALSE(menu.BGmusic->isPlaying()) << "not while the film plays";
    SkipIntro();
    world_->Step();
    auto* clips = rt().Service<AudioClipLibrary>();
    ASSERT_TRUE(menu.BGmusic->isPlaying());
    // Compares the clip itself with the library's entry, so it shows which track was chosen and
    // not just that one is playing.
    EXPECT_EQ(menu.BGmusic->clip, clips->Find(Sounds::kMenuMusic)) << "the second track";
    EXPECT_TRUE(menu.BGmusic->loop);

    menu.MusicDropdown->SetValue(0);
    EXPECT_EQ(menu.BGmusic->clip, clips->Find(Sounds::kBattleMusic)) << "played at once";
    // The fallback 9 shows that the 0 was really stored.
    EXPECT_EQ(profile().GetInt("SelectedMusic", 9), 0);
}

TEST_F(LoginScreen, MusicChoiceAndVolumesHoldAcrossRestarts) {
    Boot();
    SettingsMenu& menu = *screen().menu;
    // Boot() has already ended the film here, so this Escape opens the menu.
    Tap(Key::Escape);
    ASSERT_TRUE(menu.isOpen());
    menu.MusicDropdown->SetValue(0);
    // The two volumes get different values to show that they stay apart: the music source must
    // report 0.3 and the listener 0.6, and neither their product 0.18.
    menu.MusicVolumeSlider->SetValue(0.3f);
    menu.volumSlider->SetValue(0.6f);
    EXPECT_FLOAT_EQ(rt().audio().listenerVolume(), 0.6f) << "at once";
    EXPECT_FLOAT_EQ(menu.BGmusic->volume(), 0.3f);
    profile().Flush();  // as at quit

    Boot();
    // Looked up anew, because the first menu went with its world in Boot().
    SettingsMenu& again = *screen().menu;
    EXPECT_EQ(again.MusicDropdown->value(), 0);
    EXPECT_FLOAT_EQ(again.MusicVolumeSlider->value(), 0.3f);
    EXPECT_FLOAT_EQ(again.BGmusic->volume(), 0.3f);
    EXPECT_FLOAT_EQ(again.volumSlider->value(), 0.6f);
    EXPECT_FLOAT_EQ(rt().audio().listenerVolume(), 0.6f);
    world_->Step();
    EXPECT_EQ(again.BGmusic->clip, rt().Service<AudioClipLibrary>()->Find(Sounds::kBattleMusic));
    EXPECT_TRUE(again.BGmusic->isPlaying());

    // A muted master volume stays muted after a restart, though the slider starts where the
    // stored value already is.
    again.volumSlider->SetValue(0.0f);
    profile().Flush();
    Boot();
    EXPECT_FLOAT_EQ(screen().menu->volumSlider->value(), 0.0f);
    EXPECT_FLOAT_EQ(rt().audio().listenerVolume(), 0.0f);
}

}  // namespace
}  // namespace orv::test
