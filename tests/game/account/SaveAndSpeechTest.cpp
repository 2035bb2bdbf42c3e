// Progress saves and spoken messages through the real client against the real backend.
#include "AccountFixture.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/account/MP3Player.hpp"
#include "game/account/SpeechRoutines.hpp"

namespace orv::test {
namespace {

void FillProfile(ProfileStore& p, const std::string& name) {
    p.SetString(ProfileKeys::kPlayerName, name);
    p.SetFloat(ProfileKeys::kShipType, 1);
    p.SetFloat(ProfileKeys::kShipLevel, 20);
    p.SetFloat(ProfileKeys::kMoney, 123.5f);
    float v = 1;
    for (std::string_view level : ProfileKeys::kUpgradeLevels) p.SetFloat(level, v++);
    p.SetString(ProfileKeys::kShipOwnership, "1,0,0");
}

TEST_F(AccountTest, HangarSaveSendsTheProfileWithItsDecimals) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    Login(s, "ann@example.org");
    FillProfile(world_->runtime().profile(), "Ann");
    world_->logs().Clear();

    s.StartRoutine(SaveData(s, Url(kSavePath), SaveOwner::Hangar));
    EXPECT_TRUE(world_->logs().Contains("Ann123.512345671,0,0Saved to phpmyadmin"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(world_->logs().Contains("Saved to PHP done"));
    EXPECT_FALSE(world_->logs().Contains("Error Saved"));
    const PlayerProgress saved = server_->store()->FindByPlayerName("Ann").account->progress;
    EXPECT_EQ(saved, (PlayerProgress{1, 20, 123.5, 1, 2, 3, 4, 5, 6, 7, "1,0,0"}));
}

TEST_F(AccountTest, ShipSaveReportsDataSavedOnlyOnSuccess) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    Login(s, "ann@example.org");
    FillProfile(world_->runtime().profile(), "Ann");
    s.StartRoutine(SaveData(s, Url(kSavePath), SaveOwner::Ship));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.logText, " \r\n <color=blue>Data Saved</color>");

    // The same session saving someone else's name is refused, and the ship says nothing.
    RegisterAccount(s, "bo@example.org", "Bo");
    world_->runtime().profile().SetString(ProfileKeys::kPlayerName, "Bo");
    world_->runtime().profile().SetFloat(ProfileKeys::kMoney, 999999);
    s.StartRoutine(SaveData(s, Url(kSavePath), SaveOwner::Ship));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(s.logText, " \r\n <color=blue>Data Saved</color>");
    EXPECT_EQ(server_->store()->FindByPlayerName("Bo").account->progress.money, 100);
}

// Every save carries the whole profile: one overtaken by an earlier save would put old coins
// and levels back. Saves from both owners, one of them destroyed while its save waits, land
// in the order they were made.
TEST_F(AccountTest, SavesMadeTogetherLandInTheOrderTheyWereMade) {
    Screen& hangar = NewScreen();
    RegisterAccount(hangar, "ann@example.org", "Ann");
    Login(hangar, "ann@example.org");
    ProfileStore& profile = world_->runtime().profile();
    FillProfile(profile, "Ann");
    Screen& ship = NewScreen();
    for (int coins = 1; coins <= 12; ++coins) {
        profile.SetFloat(ProfileKeys::kMoney, static_cast<float>(coins));
        Screen& owner = coins % 2 ? hangar : ship;
        owner.StartRoutine(
            SaveData(owner, Url(kSavePath), coins % 2 ? SaveOwner::Hangar : SaveOwner::Ship));
    }
    world_->scene().Destroy(ship.gameObject());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(world_->logs().Count("Saved to PHP done"), 6) << world_->logs().Text();
    const PlayerProgress saved = server_->store()->FindByPlayerName("Ann").account->progress;
    EXPECT_EQ(saved.money, 12);
}

TEST_F(AccountTest, SaveWithoutASessionIsRefused) {
    Screen& s = NewScreen();
    RegisterAccount(s, "ann@example.org", "Ann");
    // A guest, or anyone who never logged in on this runtime, naming an account.
    FillProfile(world_->runtime().profile(), "Ann");
    s.StartRoutine(SaveData(s, Url(kSavePath), SaveOwner::Hangar));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(world_->logs().Contains("Error Saved to PHP doneError: HTTP/1.1 403 Forbidden"));
    EXPECT_EQ(server_->store()->FindByPlayerName("Ann").account->progress.money, 100);
}

TEST_F(AccountTest, SpokenTextPlaysOnTheVoiceSource) {
    Screen& s = NewScreen();
    s.speakForReal = true;
    s.Speak("Welcome Ann");
    ASSERT_TRUE(StepUntil([&] { return s.voice.Get()->clip != nullptr; }));
    AudioSource& voice = *s.voice.Get();
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_EQ(voice.playCount(), 1);
    EXPECT_GT(voice.clip->length(), 0.5f);
    EXPECT_LT(voice.clip->length(), 3.0f);
    EXPECT_TRUE(s.messages.empty());

    // An empty text is still posted and spoken (as a short silence).
    s.Speak("");
    ASSERT_TRUE(StepUntil([&] { return voice.playCount() == 2; }));
    EXPECT_LT(voice.clip->length(), 0.5f);
}

TEST_F(AccountTest, SpeechFailures) {
    Screen& s = NewScreen();
    // Text request fails: the status line says so and nothing plays.
    s.StartRoutine(SaveCurrentText(s, "http://127.0.0.1:1/tts/tts.php", "Email is Empty"));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_TRUE(s.message().starts_with("Error: "));
    // Audio fetch fails (nothing spoken yet by this client): error log only.
    s.messages.clear();
    s.StartRoutine(DownloadAndPlayMP3(s, Url(kSpokenAudioPath)));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(world_->logs().Contains("HTTP/1.1 404 Not Found"));
    // Bytes that are not audio: error log only.
    ScriptedServer scripted;
    scripted.body = "not audio";
    world_->logs().Clear();
    s.StartRoutine(DownloadAndPlayMP3(s, scripted.Url() + std::string(kSpokenAudioPath)));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(s.messages.empty());
    EXPECT_FALSE(world_->logs().entries().empty());
    EXPECT_EQ(world_->logs().entries().back().level, LogLevel::Error);
    EXPECT_EQ(s.voice.Get()->playCount(), 0);
}

TEST_F(AccountTest, TwoPlayersSpeakingTogetherEachHearTheirOwnText) {
    world_ = MakeWorld(server_->BaseUrl(), 2);
    Screen& ann = NewScreen(0);
    Screen& bo = NewScreen(1);
    ann.speakForReal = bo.speakForReal = true;
    // Each signs in on its own runtime (its own cookie jar).
    ann.StartRoutine(
        RegisterNewPlayerContinu(ann, Url(kRegistrationPath, 0), "ann@x", "pw", "Ann", ""));
    bo.StartRoutine(
        RegisterNewPlayerContinu(bo, Url(kRegistrationPath, 1), "bo@x", "pw", "Bo", ""));
    ASSERT_TRUE(Settle(0) && Settle(1));
    ann.StartRoutine(AuthenticateRoutine(ann, Url(kLoginPath, 0), "ann@x", "pw"));
    bo.StartRoutine(AuthenticateRoutine(bo, Url(kLoginPath, 1), "bo@x", "pw"));
    ASSERT_TRUE(Settle(0) && Settle(1));
    ann.voice.Get()->clip = nullptr;
    bo.voice.Get()->clip = nullptr;

    ann.BackendOwner::Speak("Hi");
    bo.BackendOwner::Speak(
        "Welcome Bo, your ship is ready for a long patrol beyond the outer ring");
    ASSERT_TRUE(StepUntil([&] { return ann.voice.Get()->clip && bo.voice.Get()->clip; }));
    EXPECT_LT(ann.voice.Get()->clip->length(), 1.5f);
    EXPECT_GT(bo.voice.Get()->clip->length(), 3.0f);
}

TEST_F(AccountTest, MP3PlayerPlaysTheSpokenClipWhenItStarts) {
    Screen& s = NewScreen();
    s.speakForReal = true;
    s.Speak("Hangar ready");
    ASSERT_TRUE(StepUntil([&] { return s.voice.Get()->clip != nullptr; }));

    GameObject& object = world_->scene().CreateObject("MP3Player");
    auto& voice = object.AddComponent<AudioSource>();
    auto& player = object.AddComponent<MP3Player>();
    player.audioSource = &voice;
    ASSERT_TRUE(StepUntil([&] { return voice.playCount() == 1; }));
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_GT(voice.clip->length(), 0.4f);
}

}  // namespace
}  // namespace orv::test
