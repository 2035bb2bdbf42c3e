#pragma once
// What a pilot's battle came to, shown when the battle ends and before the next screen takes
// the input: who or what destroyed the ship, the coins this battle earned and the time flown.
// The ship records it as it leaves; the board shows it over whichever screen loads next (the
// hangar, or the login screen for a guest), so the session ends exactly as it would without it.
// A key dismisses it, and so does a tap or click (for a guest, on one of its two buttons, the
// other of which opens the registration page that keeps a guest's progress).
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Button;
class EventSystem;
class GameObject;
class Runtime;
class Scene;
class Text;

/// The figures of one ended battle.
struct BattleRecord {
    std::string pilot;
    /// The shooter's name of the killing hit; empty when the ship did not die of damage.
    std::string destroyedBy;
    /// "Explode" (destroyed), "Energy" (energy ran out) or "Left" (the pilot left).
    std::string way;
    float coinsEarned = 0.0f;
    double secondsFlown = 0.0;
    bool guest = false;
};

/// The overlay's behaviour, on the root of the "BattleSummary" template.
class BattleSummary final : public Component {
public:
    static constexpr const char* kTemplate = "BattleSummary";

    Handle<Text> titleText;
    Handle<Text> causeText;
    Handle<Text> coinsText;
    Handle<Text> timeText;
    Handle<Text> guestText;  ///< the guest's offer; hidden for an account
    Handle<Text> hintText;
    Handle<Button> continueButton;
    Handle<Button> accountButton;  ///< shown for a guest only

    /// Fills the texts from `record` and takes the input from the screen underneath.
    void Show(const BattleRecord& record);
    /// Closes the summary and gives the input back.
    void Dismiss();
    /// The guest's path to an account: the login screen's registration page.
    void CreateAccount();
    bool shown() const { return shown_; }
    const BattleRecord& record() const { return record_; }

    void Start() override;
    void Update(float dt) override;
    void OnDestroy() override;

    /// The texts, for the summary and for tests.
    static std::string CauseLine(const BattleRecord& record);
    static std::string CoinsLine(const BattleRecord& record);
    static std::string TimeLine(const BattleRecord& record);
    static std::string GuestLine(const BattleRecord& record);

private:
    void ReleaseInput();

    BattleRecord record_;
    bool shown_ = false;
    bool holdsInput_ = false;
    int framesShown_ = 0;
    std::vector<Handle<EventSystem>> silenced_;  // the screen's own dispatchers, off meanwhile
};

/// A runtime service: the record of the battle that just ended, until the next screen shows it.
class BattleSummaryBoard {
public:
    explicit BattleSummaryBoard(Runtime& runtime);
    ~BattleSummaryBoard();
    BattleSummaryBoard(const BattleSummaryBoard&) = delete;
    BattleSummaryBoard& operator=(const BattleSummaryBoard&) = delete;

    /// The board of `runtime`, made on first use.
    static BattleSummaryBoard& Of(Runtime& runtime);
    /// Keeps `record` for the next screen to load.
    void Post(BattleRecord record) { pending_ = std::move(record); }
    const std::optional<BattleRecord>& pending() const { return pending_; }

private:
    void SceneLoaded(Scene& scene);

    Runtime& runtime_;
    std::optional<BattleRecord> pending_;
    Event<Scene&>::ListenerId listener_ = 0;
};

}  // namespace orv
