// The hangar as it runs in scene 1, driven through its own buttons, dropdown and keys against
// a backend stand-in that records every request and answers as a test sets it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "ChildProcess.hpp"
#include "TestWorld.hpp"
#include "content/Content.hpp"
#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshLibrary.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/hangar/BattleFinder.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "net/Discovery.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv::test {
namespace {

constexpr const char* kSave = "/Orvane/SaveData.php";
constexpr const char* kSpeak = "/tts/tts.php";

/// Records each request's path and form; answers the save endpoint with a chosen status.
class RecordingBackend {
public:
    using Form = std::multimap<std::string, std::string>;
    // The handler is registered and the port bound before the thread starts, so Url() is valid as
    // soon as the constructor returns. Waiting until the server runs also means that the
    // destructor's stop() meets a running server.
    RecordingBackend() {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's own threads while the test thread reads and clears,
            // so the lock covers both the request list and the chosen status.
            std::lock_guard lock(mutex_);
            Form form;
            // A multimap keeps a field that was sent twice instead of dropping the second value.
            for (const auto& [k, v] : req.params) form.emplace(k, v);
            requests_.emplace_back(req.path, std::move(form));
            // Only the save path follows the status a test sets. Speech is answered with 200 and
            // any other path with 404, though all of them are recorded.
            res.status = req.path == kSave ? saveStatus_ : (req.path == kSpeak ? 200 : 404);
            res.set_content("ok", "text/plain");
        };
        server_.Post(".*", answer);
        server_.Get(".*", answer);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingBackend() {
        // The order matters: listen_after_bind returns only once the server is stopped, so joining
        // first would block forever.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void SetSaveStatus(int status) {
        std::lock_guard lock(mutex_);
        saveStatus_ = status;
    }
    // Gives copies in order of arrival, so a test can go on reading them while the server records
    // more. A request still under way is not in it, which is why tests call Settle() first.
    std::vector<Form> Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Form> out;
        for (const auto& [p, form] : requests_)
            if (p == path) out.push_back(form);
        return out;
    }
    // Forgets what has arrived so far but leaves the save status as it is. A transfer still in
    // flight would be recorded afterwards, so let it finish before clearing.
    void Clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // The marker keeps a field that was never sent apart from one sent with an empty value.
    static std::string Field(const Form& form, const std::string& name) {
        auto it = form.find(name);
        return it == form.end() ? "<absent>" : it->second;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards saveStatus_ and requests_, the two members shared between the test and the server's
    // threads.
    std::mutex mutex_;
    int saveStatus_ = 200;
    std::vector<std::pair<std::string, Form>> requests_;
};

/// Profile values a test starts the hangar with.
struct Start {
    std::string name = "Ann";
    float coins = 0.0f;
    float type = 0.0f;
    float level = 1.0f;
    std::string ownership;  ///< empty: the key stays absent

    // The setters assign and then return the same object through the comma operator, so a test can
    // chain them on a temporary that lives until Boot returns.
    Start& Name(std::string v) { return name = std::move(v), *this; }
    Start& Coins(float v) { return coins = v, *this; }
    Start& Type(float v) { return type = v, *this; }
    Start& Level(float v) { return level = v, *this; }
    Start& Ownership(std::string v) { return ownership = std::move(v), *this; }
    // Further profile keys, which Boot writes after the named ones above.
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, int>> ints;
    Start& Float(std::string k, float v) { return floats.emplace_back(std::move(k), v), *this; }
    Start& Int(std::string k, int v) { return ints.emplace_back(std::move(k), v), *this; }
};

// Runs the hangar in a world of its own against the recording backend. Members are destroyed in
// reverse order, so the world goes first and its transfers never outlive the server they talk to.
class HangarScreen : public ::testing::Test {
protected:
    // May be called several times in one test: each call replaces the world and the profile, but
    // the backend and its recorded requests stay. Tests that count requests over several boots
    // must clear them in between.
    void Boot(const Start& start) {
        world_.reset();
        TestWorldOptions o;
        // The scene is loaded explicitly further down, once the profile store and the HTTP service
        // are in place, because the hangar reads the profile and sends requests as it starts.
        o.startScene = -1;
        o.settings.Set("BackendBaseUrl", backend_.Url());
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(1, o);
        auto profile = std::make_unique<MemoryProfileStore>();
        profile->SetString("PlayerName", start.name);
        profile->SetFloat("Money", start.coins);
        profile->SetFloat("choosechar", start.type);
        profile->SetFloat("SLVL", start.level);
        // An absent key makes the hangar fall back on its built-in ownership text, so empty is
        // never written here.
        if (!start.ownership.empty()) profile->SetString("AllShipBuyChecker", start.ownership);
        for (const auto& [k, v] : start.floats) profile->SetFloat(k, v);
        for (const auto& [k, v] : start.ints) profile->SetInt(k, v);
        rt().SetProfileStore(std::move(profile));
        HttpService::Install(rt(), std::make_unique<CurlHttpClient>());
        ASSERT_TRUE(rt().LoadSceneNow(1));
        world_->Step();
        hangar_ = rt().scene().FindObjectOfType<LoginManager1>();
        ASSERT_NE(hangar_, nullptr);
    }
    Runtime& rt() { return world_->runtime(); }
    LoginManager1& hangar() { return *hangar_; }
    ProfileStore& profile() { return rt().profile(); }
    // Reads the stored amount rather than the text on screen, so it shows what a purchase really
    // took.
    float Coins() { return profile().GetFloat("Money"); }
    std::string Ownership() { return profile().GetString("AllShipBuyChecker"); }

    // Searches inactive objects too, so a button in a closed panel is found. Returns the first
    // match, or null when no button has that name.
    Button* FindButton(const std::string& name) {
        for (Button* b : rt().scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == name) return b;
        return nullptr;
    }
    /// Clicks the named button as a player does: nothing when hidden or unusable.
    void Press(const std::string& name) {
        Button* b = FindButton(name);
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_NE(b, nullptr) << name;
        b->Press();
        world_->Step();
    }
    // Only sets the type that the next level button will use; the profile and the preview stay as
    // they are until a level is pressed.
    void ChooseType(int type) {
        hangar().dropdown->SetValue(type);
        world_->Step();
    }
    /// Opens the selection, picks type and level.
    void Show(int type, int level) {
        // The type has to be chosen before the level is pressed, because the level button reads
        // the dropdown at that moment and writes both values to the profile.
        Press("ChangeShip");
        ChooseType(type);
        Press("LVL" + std::to_string(level));
    }
    // Expects the button to exist: a wrong name dereferences null here instead of failing with a
    // message as Press does.
    bool Usable(const std::string& name) { return FindButton(name)->interactable; }
    std::string BuyLabel() { return hangar().BuyText->text; }
    /// Waits for every transfer to finish (they take wall-clock time).
    bool Settle() {
        // Steps the world until three steps in a row end with nothing in flight. One quiet step is
        // not enough, since handling an answer may start the next transfer; any transfer seen
        // resets the count to 0. Gives up with false after ten seconds.
        HttpClient& http = HttpService::Of(rt())->client();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int quiet = 0; quiet < 3;) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            quiet = http.InFlight() == 0 ? quiet + 1 : 0;
            // Transfers need real time, not game time, so the loop yields briefly instead of
            // racing through steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::string> ActiveOf(const LoginManager1::VariantObjects& objects) {
        // Lists names row by row and skips empty slots. It asks for each object's own active flag,
        // not its parents', so a preview counts even while the selection panel around it is
        // hidden.
        std::vector<std::string> out;
        for (const auto& row : objects)
            for (const auto& o : row)
                if (o && o->activeSelf()) out.push_back(o->name());
        return out;
    }

    RecordingBackend backend_;
    std::unique_ptr<TestWorld> world_;
    LoginManager1* hangar_ = nullptr;
};

using Names = std::vector<std::string>;

// No ownership text is set, so the built-in one applies, in which type 2 level 40 is not owned.
// The price is 100 coins a level, 40 * 100 = 4000, and Buy is offered although the profile holds
// only 42.5 coins.
TEST_F(HangarScreen, StartShowsTheProfilesShipWelcomesAndSavesOnce) {
    Boot(Start().Name("Ann").Coins(42.5f).Type(2).Level(40));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(hangar().dropdown->value(), 2);
    EXPECT_EQ(hangar().SelectedSpaceshipType, 2);
    EXPECT_EQ(ActiveOf(hangar().displays), Names{"SYamato40"});
    EXPECT_EQ(ActiveOf(hangar().previews), Names{"Yamato40"});
    EXPECT_EQ(hangar().SpacehipLVL->text, "40");
    EXPECT_EQ(hangar().SpaceshipDetailsS->text,
              "Spaceship Name: Yamato\r\nLength : 4000 KM\r\nWeight : 2500 Tone");
    EXPECT_TRUE(hangar().Lobby->activeSelf());
    EXPECT_FALSE(hangar().SpaceshipSelection->activeSelf());
    EXPECT_FALSE(hangar().ESC->activeSelf());
    EXPECT_EQ(hangar().moneyText->text, "42.5");
    EXPECT_EQ(hangar().moneyText2->text, "42.5");
    EXPECT_EQ(hangar().messageText->text, "Welcome Ann");
    // An ASSERT, because the next line indexes the first request.
    ASSERT_EQ(backend_.Requests(kSpeak).size(), 1u);
    EXPECT_EQ(RecordingBackend::Field(backend_.Requests(kSpeak)[0], "msg"), "Welcome Ann");
    // Not owned in the built-in text: Buy offers it at its price.
    EXPECT_TRUE(Usable("Buy"));
    EXPECT_FALSE(Usable("Select"));
    EXPECT_EQ(BuyLabel(), "Buy Now \r\n4000 Coins");
    const auto saves = backend_.Requests(kSave);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(RecordingBackend::Field(saves[0], "PNPost"), "Ann");
    EXPECT_EQ(RecordingBackend::Field(saves[0], "money"), "42.5");
    EXPECT_EQ(RecordingBackend::Field(saves[0], "choosechar"), "2");
    EXPECT_EQ(RecordingBackend::Field(saves[0], "SLVL"), "40");
    EXPECT_TRUE(world_->logs().Contains("type 2-lvl 40-buy 0"));
    EXPECT_TRUE(world_->logs().Contains("Saved to PHP done"));
    // The upgrade texts of a fresh profile.
    EXPECT_EQ(hangar().DAMAGELVLt->text, "0");
    // An upgrade costs level * 10 + 20, so a track at level 0 shows 20.
    EXPECT_EQ(hangar().RELODINGLVLc->text, "20");
}

TEST_F(HangarScreen, StartUpRulesForTheStoredLevel) {
    const struct {
        float type, level;
        float typeAfter, levelAfter;
        const char* shownLevel;
        Names displays;
        std::size_t saves;
    } cases[] = {
        {2, 0, 2, 1, "1", {"SYamato1"}, 1},  // level 0 becomes 1, the type stays
        {1, 7, 1, 7, "7", {}, 0},            // no level handler, no save, nothing shown
        {0, 100, 0, 100, "100", {"SSerenity100"}, 1},
    };
    for (const auto& c : cases) {
        // Cleared before Boot and not after, because the save sent at start-up is the one counted
        // here.
        backend_.Clear();
        Boot(Start().Type(c.type).Level(c.level));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(profile().GetFloat("choosechar"), c.typeAfter) << c.level;
        EXPECT_EQ(profile().GetFloat("SLVL"), c.levelAfter) << c.level;
        EXPECT_EQ(hangar().SpacehipLVL->text, c.shownLevel) << c.level;
        EXPECT_EQ(ActiveOf(hangar().displays), c.displays) << c.level;
        EXPECT_EQ(backend_.Requests(kSave).size(), c.saves) << c.level;
    }
}

// The built-in text owns type 0 level 1 and not type 1 level 80, so the two level buttons pressed
// here lead to opposite states of Buy and Select.
TEST_F(HangarScreen, LevelButtonsWriteTheChoiceAtOnceAndSetBuyAndSelect) {
    Boot(Start().Coins(50));
    ASSERT_TRUE(Settle());
    Press("ChangeShip");
    EXPECT_FALSE(hangar().Lobby->activeSelf());
    EXPECT_TRUE(hangar().SpaceshipSelection->activeSelf());
    ChooseType(1);  // the dropdown alone changes neither the preview nor the profile
    EXPECT_EQ(profile().GetFloat("choosechar"), 0.0f);
    EXPECT_EQ(ActiveOf(hangar().previews), Names{"Serenity1"});
    Press("LVL80");
    EXPECT_EQ(profile().GetFloat("choosechar"), 1.0f) << "written although not owned";
    EXPECT_EQ(profile().GetFloat("SLVL"), 80.0f);
    EXPECT_EQ(ActiveOf(hangar().previews), Names{"Xwing80"});
    EXPECT_EQ(hangar().SpaceshipDetails->text,
              "Spaceship Name: X-wing\r\nLength : 2000 KM\r\nWeight : 1500 Tone");
    EXPECT_EQ(BuyLabel(), "Buy Now \r\n8000 Coins");
    EXPECT_FALSE(Usable("Select"));
    Press("Select");  // unusable: still in the selection
    EXPECT_TRUE(hangar().SpaceshipSelection->activeSelf());
    ChooseType(0);
    Press("LVL1");
    EXPECT_EQ(BuyLabel(), "Already Purchased");
    EXPECT_TRUE(Usable("Select"));
    EXPECT_FALSE(Usable("Buy"));
    // Drops the start-up save, so the one request counted below is the save made by Select.
    backend_.Clear();
    Press("Select");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(hangar().Lobby->activeSelf());
    EXPECT_EQ(ActiveOf(hangar().displays), Names{"SSerenity1"});
    EXPECT_EQ(backend_.Requests(kSave).size(), 1u);
}

// A ship costs its level * 100 coins and the purchase needs strictly more than that: 100 coins do
// not buy level 1, while 6500.5 buy level 60 and leave 500.5. A refusal changes neither coins nor
// text and sends no save.
TEST_F(HangarScreen, ShipPurchases) {
    std::string type2level60(kDefaultOwnership);
    // An entry reads type-level-owned and entries are separated by stars. Replacing these six
    // characters flips only the last digit, which gives the exact text expected after the
    // purchase. Were the entry missing from the built-in text, replace would throw.
    type2level60.replace(type2level60.find("2-60-0"), 6, "2-60-1");
    const struct {
        const char* what;
        std::string ownership;  // empty: the built-in text
        float coins;
        int type, level;
        bool bought;
        float coinsAfter;
        std::string ownershipAfter;  // empty: unchanged
        const char* labelAfter;
    } cases[] = {
        {"coins equal to the price", "", 100, 1, 1, false, 100, "", "Buy Now \r\n100 Coins"},
        {"a guest cannot buy type 2", "", 100, 2, 1, false, 100, "", "Buy Now \r\n100 Coins"},
        {"type 2 level 60 from the built-in text", "", 6500.5f, 2, 60, true, 500.5f, type2level60,
         "Already Purchased"},
        {"a text without the final star", "0-1-1*0-20-0", 2001, 0, 20, true, 1, "0-1-1*0-20-1",
         "Already Purchased"},
        // The purchase marks the entry at the position, while the lookup reads the last one:
        // Buy stays offered.
        {"duplicates: the position is marked", "0-1-1*0-20-0*0-20-0*", 3000, 0, 20, true, 1000,
         "0-1-1*0-20-1*0-20-0*", "Buy Now \r\n2000 Coins"},
    };
    for (const auto& c : cases) {
        backend_.Clear();
        Boot(Start().Coins(c.coins).Ownership(c.ownership));
        ASSERT_TRUE(Settle());
        // Start-up has sent a save of its own; without this second clearing every count below
        // would be one too high.
        backend_.Clear();
        Show(c.type, c.level);
        // Buy is usable even when the coins fall short: the amount is checked on the press, which
        // then answers with a message.
        ASSERT_TRUE(Usable("Buy")) << c.what;
        Press("Buy");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Coins(), c.coinsAfter) << c.what;
        // For a refused purchase the text must be what Boot stored. In the first two rows that is
        // the empty string, so the built-in text must not have been written to the profile either.
        const std::string expected = c.ownershipAfter.empty() ? c.ownership : c.ownershipAfter;
        EXPECT_EQ(Ownership(), expected) << c.what;
        EXPECT_EQ(backend_.Requests(kSave).size(), c.bought ? 1u : 0u) << c.what;
        EXPECT_EQ(BuyLabel(), c.labelAfter) << c.what;
        // A refusal says what the purchase needs: more coins than the price.
        EXPECT_EQ(hangar().messageText->text,
                  c.bought ? "Welcome Ann"
                           : "You need more than " + FormatGeneral(c.level * 100.0f) + " coins")
            << c.what;
        if (c.bought) {
            EXPECT_EQ(RecordingBackend::Field(backend_.Requests(kSave)[0], "AllShipBuyChecker"),
                      expected)
                << c.what;
            EXPECT_TRUE(world_->logs().Contains(expected + "Saved to prefs")) << c.what;
        }
    }
}

TEST_F(HangarScreen, DuplicateAndMissingEntriesInTheLookup) {
    // The last of two entries for type 0 level 20 decides; type 1 level 1 has no entry.
    Boot(Start().Coins(9000).Ownership("0-1-1*0-20-1*0-20-0*0-40-1*"));
    Show(0, 20);
    EXPECT_EQ(BuyLabel(), "Buy Now \r\n2000 Coins");
    Show(0, 40);
    EXPECT_EQ(BuyLabel(), "Already Purchased");
    Press("LVL40");
    ChooseType(1);
    Press("LVL1");  // no entry: the buttons stay as level 40 set them
    EXPECT_EQ(BuyLabel(), "Already Purchased");
    EXPECT_TRUE(Usable("Select"));
    // The two values part here: the choice goes to the profile before the lookup, while
    // TheSelectedLVL follows only when an entry is found and so stays at 40.
    EXPECT_EQ(hangar().TheSelectedLVL, 40);
    EXPECT_EQ(profile().GetFloat("choosechar"), 1.0f) << "the choice is still written";
}

TEST_F(HangarScreen, AShortOrDamagedTextFromLoginRefusesThePurchaseAndKeepsTheCoins) {
    // Entries may be missing at the end or cut short: the lookup finds the variant, but the
    // purchase has no usable entry at its position.
    const struct {
        // A variant's position is type * 6 plus the index of its level among 1, 20, 40, 60, 80 and
        // 100. Type 2 level 100 is 2 * 6 + 5 = 17, and type 0 level 20 is 1.
        const char* ownership;
        int type, level;
    } cases[] = {
        {"0-1-1*2-100-0*", 2, 100},     // position 17 is beyond the end
        {"0-1-1*0-20*0-20-0*", 0, 20},  // position 1 has two parts
    };
    for (const auto& c : cases) {
        backend_.Clear();
        // 20000 coins exceed both prices, 10000 and 2000, so a refusal can only come from the
        // damaged text.
        Boot(Start().Coins(20000).Ownership(c.ownership));
        ASSERT_TRUE(Settle());
        backend_.Clear();
        // Cleared for each row so that the refusal found below was logged by this purchase.
        world_->logs().Clear();
        Show(c.type, c.level);
        ASSERT_TRUE(Usable("Buy")) << c.ownership;
        Press("Buy");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Coins(), 20000.0f) << c.ownership;
        EXPECT_EQ(Ownership(), c.ownership);
        EXPECT_TRUE(backend_.Requests(kSave).empty());
        EXPECT_TRUE(world_->logs().Contains("refused, no coins taken")) << world_->logs().Text();
        EXPECT_EQ(hangar().messageText->text,
                  "This ship cannot be bought: your ship list is damaged");
    }
}

TEST_F(HangarScreen, AnUnreadableEntryStopsTheLevelButton) {
    // Level 7 has no level handler, so start-up does not stumble over the damaged entry. It also
    // makes the last check telling: had the button got as far as writing its choice, SLVL would be
    // 1.
    Boot(Start().Coins(500).Type(0).Level(7).Ownership("0-1-1*0-x-0*"));
    Show(0, 1);
    EXPECT_TRUE(world_->logs().Contains("cannot be read")) << world_->logs().Text();
    EXPECT_EQ(profile().GetFloat("SLVL"), 7.0f) << "the handler went no further";
}

// Each level costs its current level * 10 + 20. From 100 coins three levels take 20 + 30 + 40 =
// 90, and the 10 left do not cover the fourth at 50. Five levels take 20 + 30 + 40 + 50 + 60 =
// 200.
TEST_F(HangarScreen, UpgradePrices) {
    const struct {
        const char* what;
        float coins;
        int presses;
        float coinsAfter, levelAfter;
    } cases[] = {
        {"a guest's 100 coins buy three levels", 100, 4, 10, 3},
        {"0 to 5 costs 200", 1000, 5, 800, 5},
        {"coins equal to the price are refused", 20, 1, 20, 0},
    };
    const auto refusal = [](float level) {
        // Takes the level already reached, since the refused price is that of the next one: at
        // level 3 the message names 50 coins.
        return "You need more than " + FormatGeneral(level * 10 + 20) + " coins";
    };
    for (const auto& c : cases) {
        backend_.Clear();
        Boot(Start().Coins(c.coins));
        ASSERT_TRUE(Settle());
        backend_.Clear();
        for (int i = 0; i < c.presses; ++i) Press("BuyMAXHPLVL");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Coins(), c.coinsAfter) << c.what;
        EXPECT_EQ(profile().GetFloat("MAXHPLVL"), c.levelAfter) << c.what;
        EXPECT_EQ(hangar().MAXHPLVLt->text, FormatGeneral(c.levelAfter)) << c.what;
        EXPECT_EQ(hangar().MAXHPLVLc->text, FormatGeneral(c.levelAfter * 10 + 20)) << c.what;
        // Each level bought sends one save and a refused press sends none, so the number of saves
        // equals the level reached.
        EXPECT_EQ(backend_.Requests(kSave).size(), static_cast<std::size_t>(c.levelAfter))
            << c.what;
        // More presses than levels means that the last press was refused, and its message is the
        // one still on show.
        const bool refused = c.presses > c.levelAfter;
        EXPECT_EQ(hangar().messageText->text, refused ? refusal(c.levelAfter) : "Welcome Ann")
            << c.what;
    }
}

TEST_F(HangarScreen, EveryTrackHasItsButtonAndKey) {
    Boot(Start().Coins(1000));
    // Each name serves twice: with "Buy" in front it is the button, and alone it is the profile
    // key that the button raises.
    const char* tracks[] = {"DAMAGELVL", "MAXHPLVL",    "LASERSPEEDLVL", "SPEEDLVL",
                            "ENERGYLVL", "RELODINGLVL", "LASERLVL"};
    float coins = 1000;
    for (const char* track : tracks) {
        Press(std::string("Buy") + track);
        // Every track starts at level 0 and so costs 20. The running total shows that one track's
        // level does not raise the price of another.
        coins -= 20;
        EXPECT_EQ(profile().GetFloat(track), 1.0f) << track;
        EXPECT_EQ(Coins(), coins) << track;
    }
    EXPECT_EQ(hangar().ENERGYLVLt->text, "1");
    EXPECT_EQ(hangar().LASERSPEEDLVLc->text, "30");
    // The laser track shows its level and price like the others.
    world_->Step();
    EXPECT_EQ(hangar().LASERLVLt->text, "1");
    EXPECT_EQ(hangar().LASERLVLc->text, "30");
}

// The level buttons write to the profile at once, so leaving through SelectionBack has to put the
// earlier type and level back. The test compares the profile, the details text and the ship on
// display with their state before.
TEST_F(HangarScreen, TheLevelOnShowIsMarkedAndBackLeavesTheChoiceAsItWas) {
    Boot(Start().Coins(50).Type(0).Level(1));
    ASSERT_TRUE(Settle());
    auto marked = [&] {
        std::vector<std::string> out;
        // Slots without a button are skipped. The result lists every marked button, so comparing
        // it with a single name also proves that no second mark was left behind.
        for (const auto& b : hangar().levelButtons)
            if (b && b->selected) out.push_back(b->gameObject().name());
        return out;
    };
    EXPECT_EQ(marked(), Names{"LVL1"}) << "the ship flown, marked from the start";
    const std::string details = hangar().SpaceshipDetailsS->text;
    Show(2, 60);
    EXPECT_EQ(marked(), Names{"LVL60"});
    EXPECT_EQ(profile().GetFloat("choosechar"), 2.0f) << "a level button writes its variant";
    Press("Buy");
    EXPECT_EQ(hangar().messageText->text, "You need more than 6000 coins");
    // Clears the start-up save, so that an empty list below means that neither the level button,
    // the refused purchase nor Back sent one.
    backend_.Clear();
    Press("SelectionBack");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(hangar().Lobby->activeSelf());
    EXPECT_FALSE(hangar().SpaceshipSelection->activeSelf());
    EXPECT_EQ(profile().GetFloat("choosechar"), 0.0f) << "the ship flown is the one from before";
    EXPECT_EQ(profile().GetFloat("SLVL"), 1.0f);
    EXPECT_EQ(Coins(), 50.0f);
    EXPECT_EQ(hangar().SpaceshipDetailsS->text, details);
    EXPECT_EQ(ActiveOf(hangar().displays), Names{"SSerenity1"});
    EXPECT_TRUE(backend_.Requests(kSave).empty()) << "nothing bought, nothing to save";
}

TEST_F(HangarScreen, AFailedSaveKeepsThePurchaseAndSaysSoInTheConsole) {
    Boot(Start().Coins(2500));
    ASSERT_TRUE(Settle());
    // Set only after start-up has settled; otherwise the save made there would fail too and raise
    // the error count.
    backend_.SetSaveStatus(500);
    backend_.Clear();
    world_->logs().Clear();
    Press("BuyDAMAGELVL");
    Show(0, 20);
    Press("Buy");
    ASSERT_TRUE(Settle());
    // The upgrade is bought first and leaves 2480 coins, still more than the 2000 for level 20, so
    // both purchases go through and 480 remain.
    EXPECT_EQ(Coins(), 2500.0f - 2000.0f - 20.0f);
    // The lookup takes the level before the type: this asks for type 0 at level 20.
    EXPECT_EQ(LookUpOwnership(Ownership(), 20, 0).owned, 1);
    EXPECT_EQ(profile().GetFloat("DAMAGELVL"), 1.0f);
    // One error for each purchase. Pressing the level button in Show sends no save, so it adds
    // none.
    EXPECT_EQ(world_->logs().Count("Error Saved to PHP doneError: "), 2) << world_->logs().Text();
    EXPECT_EQ(backend_.Requests(kSave).size(), 2u);
}

TEST_F(HangarScreen, EscapeOpensAndASecondEscapeClosesTheMenu) {
    Boot(Start());
    auto tap = [&] {
        const double t = world_->now();
        world_->input().KeyDown(t, Key::Escape);
        // The release comes half a step after the press, so the whole tap is shorter than one
        // step. The second Step below runs with the key up, so the next tap counts as a new press.
        world_->input().KeyUp(t + 0.5 * world_->stepSeconds(), Key::Escape);
        world_->Step();
        world_->Step();
    };
    tap();
    EXPECT_TRUE(hangar().ESC->activeSelf());
    tap();
    EXPECT_FALSE(hangar().ESC->activeSelf());
    Press("SettingsButton");
    EXPECT_TRUE(hangar().ESC->activeSelf());
    Press("Back");
    EXPECT_FALSE(hangar().ESC->activeSelf());
    // The menu has to be open before ChangeShip is pressed, or the last check would pass without
    // proving anything.
    tap();
    Press("ChangeShip");  // opening the selection hides the menu
    EXPECT_FALSE(hangar().ESC->activeSelf());
}

TEST_F(HangarScreen, MusicAndVolumesComeFromTheProfile) {
    Boot(Start()
             .Float("MusicVolumeSlider", 0.3f)
             .Int("SelectedMusic", 0)
             .Float("volumSlider", 0.6f));
    const SettingsMenu& menu = *hangar().menu;
    EXPECT_FLOAT_EQ(menu.MusicVolumeSlider->value(), 0.3f);
    EXPECT_FLOAT_EQ(menu.BGmusic->volume(), 0.3f);
    EXPECT_TRUE(menu.BGmusic->isPlaying());
    EXPECT_EQ(menu.BGmusic->clip, menu.musicTrack1);
    EXPECT_FLOAT_EQ(menu.volumSlider->value(), 0.6f);
    EXPECT_EQ(menu.MusicDropdown->value(), 0);
    // Setting the value runs the dropdown's change handling, which stores the choice and switches
    // the clip straight away.
    menu.MusicDropdown->SetValue(1);  // a track chosen here holds on the next screen
    EXPECT_EQ(profile().GetInt("SelectedMusic"), 1);
    EXPECT_EQ(menu.BGmusic->clip, menu.musicTrack2);
}

TEST_F(HangarScreen, EnterBattleLoadsTheBattleScene) {
    Boot(Start());
    Press("LetsGo");
    world_->Step();
    // The hangar belonged to scene 1, so hangar() must not be used from here on.
    EXPECT_EQ(rt().scene().buildIndex(), 2);
}

/// A rectangle on the 2560x1080 reference canvas: x, y from the bottom left, width, height.
Vec4 ReferenceRect(const GameObject& object) {
    const Vec4 root{0.0f, 0.0f, 2560.0f, 1080.0f};
    // Climbs to the root first and then places each object inside its parent's rectangle on the
    // way back. An object without a RectTransform passes its parent's rectangle on unchanged, and
    // one without a parent starts from the full canvas.
    const Transform* parent = object.transform().parent();
    const Vec4 outer = parent ? ReferenceRect(parent->gameObject()) : root;
    const RectTransform* rt = object.GetComponent<RectTransform>();
    return rt ? rt->RectIn(outer) : outer;
}

bool Overlap(Vec4 a, Vec4 b) {
    // z is the width and w the height. The comparisons are strict, so rectangles that only share
    // an edge do not overlap: one from 0 to 100 and one starting at 100 are apart.
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

TEST_F(HangarScreen, NoWidgetCoversAShipOnItsStand) {
    Boot(Start());
    const Camera* camera = Camera::Main(rt().scene());
    ASSERT_NE(camera, nullptr);
    const MeshLibrary* meshes = rt().Service<MeshLibrary>();
    ASSERT_NE(meshes, nullptr);
    // The field of view is in degrees and measured vertically, which is why only the horizontal
    // terms below are multiplied by the aspect.
    const float tanHalf = std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180.0f);
    // The canvas stretches over the window, so a screen fraction is a reference fraction.
    auto shipRect = [&](const GameObject& ship, float aspect) {
        const MeshRenderer* mr = ship.GetComponent<MeshRenderer>();
        const Vec3 scale = ship.transform().lossyScale() * mr->scale;
        // The largest axis scale is used so that the sphere still encloses a model that is
        // stretched unevenly.
        const float r = meshes->Find(mr->mesh)->boundingRadius *
                        std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
        const Vec3 c = camera->transform().InverseTransformPoint(ship.transform().position());
        // Sizing the radius at the sphere's nearest depth makes the rectangle rather too large
        // than too small. It needs a ship wholly in front of the camera, with c.z greater than r.
        const float near = c.z - r;  // the sphere's widest reach on screen
        // Maps the view to fractions from 0 to 1: a centre on the camera's axis gives 0.5, and one
        // at c.x = c.z * tanHalf * aspect gives 1, the right edge.
        const float fx = 0.5f + 0.5f * c.x / (c.z * tanHalf * aspect);
        const float fy = 0.5f + 0.5f * c.y / (c.z * tanHalf);
        const float hx = 0.5f * r / (near * tanHalf * aspect), hy = 0.5f * r / (near * tanHalf);
        return Vec4((fx - hx) * 2560.0f, (fy - hy) * 1080.0f, 2 * hx * 2560.0f, 2 * hy * 1080.0f);
    };
    auto widgets = [&] {
        std::vector<const GameObject*> out;
        // Asked without the flag for inactive objects, as a hidden widget covers nothing.
        for (RectTransform* rtf : rt().scene().FindObjectsOfType<RectTransform>()) {
            const GameObject& o = rtf->gameObject();
            if (o.GetComponent<Text>() || o.GetComponent<Button>() || o.GetComponent<Panel>() ||
                o.GetComponent<Dropdown>() || o.GetComponent<Image>())
                out.push_back(&o);
        }
        return out;
    };
    auto check = [&](const LoginManager1::VariantObjects& ships, const char* view) {
        // Collected afresh for each view, because opening the selection changes which widgets are
        // on show.
        const auto shown = widgets();
        // With an empty list the loops below would compare nothing and the test would pass, so a
        // minimum number of widgets is required.
        ASSERT_GT(shown.size(), 10u) << view;
        for (float aspect : {16.0f / 9.0f, 2560.0f / 1080.0f}) {
            // Every variant is measured, not just the one on show, so each slot must hold a ship
            // with a MeshRenderer.
            for (const auto& row : ships) {
                for (const auto& ship : row) {
                    const Vec4 model = shipRect(*ship, aspect);
                    for (const GameObject* w : shown)
                        EXPECT_FALSE(Overlap(model, ReferenceRect(*w)))
                            << view << ": " << w->name() << " covers " << ship->name()
                            << " at aspect " << aspect;
                }
            }
        }
    };
    check(hangar().displays, "lobby");
    Press("ChangeShip");
    check(hangar().previews, "selection");
}

TEST_F(HangarScreen, BattlesOnTheLocalNetworkAreListedAndATypedAddressIsJoined) {
    Boot(Start());
    // Two battles answering on this machine, each on a port of its own.
    const int ports[2] = {FreeUdpPort(), FreeUdpPort()};
    net::DiscoveryResponder alpha, beta;
    std::string error;
    ASSERT_TRUE(alpha.Open(static_cast<std::uint16_t>(ports[0]), error)) << error;
    ASSERT_TRUE(beta.Open(static_cast<std::uint16_t>(ports[1]), error)) << error;
    // Has to be set before the panel is opened, since that press sends the question to these
    // targets.
    rt().settings().Set("DiscoveryTargets", "127.0.0.1:" + std::to_string(ports[0]) +
                                                ", 127.0.0.1:" + std::to_string(ports[1]));
    BattleFinder* finder = rt().scene().FindObjectOfType<BattleFinder>();
    ASSERT_NE(finder, nullptr);
    Press("OtherBattles");  // opens the panel and asks
    // The responders answer only when polled, so polling alternates with world steps on this one
    // thread. The loop ends as soon as both are found, or after 200 rounds, and the ASSERT below
    // then reports the shortfall.
    for (int i = 0; i < 200 && finder->found().size() < 2; ++i) {
        alpha.Poll(rt().time().unscaledTime, {"Alpha", 3, 16, 7001});
        beta.Poll(rt().time().unscaledTime, {"Beta", 1, 8, 7002});
        world_->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(finder->found().size(), 2u);
    std::vector<std::string> labels;
    for (int i = 0; i < 2; ++i)
        labels.push_back(FindButton("FoundBattle" + std::to_string(i))->label);
    // Either answer may arrive first, so the labels are sorted before they are compared.
    std::sort(labels.begin(), labels.end());
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the label is left open.
    EXPECT_EQ(labels[0].rfind("Alpha   3/16 players   ", 0), 0u) << labels[0];
    EXPECT_EQ(labels[1].rfind("Beta   1/8 players   ", 0), 0u) << labels[1];
    EXPECT_FALSE(FindButton("FoundBattle2")->gameObject().activeSelf());

    // A careless address is refused with a hint; a good one is joined.
    InputField* field = nullptr;
    for (InputField* f : rt().scene().FindObjectsOfType<InputField>(true))
        if (f->gameObject().name() == "BattleAddress") field = f;
    ASSERT_NE(field, nullptr);
    // The cases are an empty text, characters that do not belong in a host, port 0, a port above
    // 65535, and a space together with a port that is not a number. Each must leave the player in
    // scene 1.
    for (const char* bad : {"", "host;rm -rf", "10.0.0.5:0", "10.0.0.5:99999", "a b:12x"}) {
        field->SetText(bad);
        Press("JoinAddress");
        EXPECT_EQ(rt().scene().buildIndex(), 1) << bad;
    }
    field->SetText(" 10.0.0.5:7800 ");
    Press("JoinAddress");
    EXPECT_EQ(rt().settings().Get("SessionMode"), "join");
    EXPECT_EQ(rt().settings().Get("SessionAddress"), "10.0.0.5");
    EXPECT_EQ(rt().settings().Get("SessionPort"), "7800");
}

}  // namespace
}  // namespace orv::test
