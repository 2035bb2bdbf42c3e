/*
 * Shows the result of a finished battle as an overlay on the next screen to load. The board keeps
 * one posted record until a suitable scene arrives, then instantiates the overlay and hands the
 * record to Show, which fills the texts, captures the input and turns off the other event systems.
 * Update or a button ends in Dismiss, which gives the input back before it destroys the overlay.
 * The record must be posted before the scene loads, because the load event is what picks it up.
 */
#include "game/ship/BattleSummary.hpp"

#include <cmath>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/LoginManager.hpp"

namespace orv {

namespace {
/// Frames in which the press that ended the battle cannot dismiss the summary yet.
constexpr int kSettleFrames = 2;

// A handle that yields no text is skipped, so the remaining texts are still filled.
void SetText(const Handle<Text>& text, std::string value) {
    if (Text* t = text.Get()) t->text = std::move(value);
}
}  // namespace

// The way is tested before the shooter, so a recorded name shows only when the battle ended
// neither by energy nor by leaving.
std::string BattleSummary::CauseLine(const BattleRecord& record) {
    if (record.way == "Energy") return "Your ship ran out of energy";
    if (record.way == "Left") return "You left the battle";
    if (record.destroyedBy.empty()) return "Your ship was destroyed";
    return "Destroyed by " + record.destroyedBy;
}

std::string BattleSummary::CoinsLine(const BattleRecord& record) {
    return "Coins earned in this battle: " + FormatF1(record.coinsEarned);
}

std::string BattleSummary::TimeLine(const BattleRecord& record) {
    // Rounding comes before the split, so the seconds never read 60: 59.6 becomes 60 and prints "1
    // min 0 s", while 125.4 prints "2 min 5 s". A negative time counts as 0.
    const long total = std::lround(std::max(record.secondsFlown, 0.0));
    const long minutes = total / 60, seconds = total % 60;
    return "Time flown: " + (minutes > 0 ? std::to_string(minutes) + " min " : std::string()) +
           std::to_string(seconds) + " s";
}

std::string BattleSummary::GuestLine(const BattleRecord& record) {
    if (record.coinsEarned > 0.0f)
        return "Create an account to keep the " + FormatF1(record.coinsEarned) +
               " coins of this battle and everything you earned as a guest";
    return "Create an account to keep what you earn as a guest";
}

void BattleSummary::Start() {
    // The listeners hold a handle instead of this, so a click that arrives after the overlay is
    // gone does nothing.
    Handle<BattleSummary> self(this);
    if (Button* b = continueButton.Get())
        b->onClick.AddListener([self] {
            if (BattleSummary* s = self.Get()) s->Dismiss();
        });
    if (Button* b = accountButton.Get())
        b->onClick.AddListener([self] {
            if (BattleSummary* s = self.Get()) s->CreateAccount();
        });
}

void BattleSummary::Show(const BattleRecord& record) {
    record_ = record;
    shown_ = true;
    framesShown_ = 0;
    SetText(titleText, record.pilot.empty() ? "Battle over" : "Battle over, " + record.pilot);
    SetText(causeText, CauseLine(record));
    SetText(coinsText, CoinsLine(record));
    SetText(timeText, TimeLine(record));
    SetText(guestText, record.guest ? GuestLine(record) : "");
    SetText(hintText, "Press any key to continue");
    if (Button* b = accountButton.Get()) b->gameObject().SetActive(record.guest);
    // Alone, Continue takes the middle.
    if (Button* b = continueButton.Get(); b && !record.guest)
        if (auto* rt = b->GetComponent<RectTransform>()) rt->anchoredPosition.x = 0.0f;
    // Keys only dismiss the summary: the screen underneath neither hears them nor its clicks.
    Input& input = runtime().input();
    input.SetCapturing(true);
    input.lockState = CursorLockMode::None;
    input.cursorVisible = true;
    holdsInput_ = true;
    for (EventSystem* es : scene().FindObjectsOfType<EventSystem>()) {
        // The overlay's own event system shares its root and must stay on, or its buttons would
        // get no clicks.
        if (&es->transform().root() == &transform().root()) continue;
        es->SetEnabled(false);
        silenced_.push_back(Handle<EventSystem>(es));
    }
    gameObject().SetActive(true);
}

void BattleSummary::Update(float) {
    if (!shown_) return;
    // The first two updates only count; input is read from the third on.
    if (++framesShown_ <= kSettleFrames) return;
    const Input& input = runtime().input();
    // A guest taps one of the two buttons; anyone else may tap anywhere.
    const bool tapped = !record_.guest &&
                        (input.GetMouseButtonDown(0) ||
                         (input.touchCount() > 0 && input.GetTouch(0).phase == TouchPhase::Began));
    if (input.lastKeyDown() != Key::None || input.lastPadButtonDown() != PadButton::None || tapped)
        Dismiss();
}

void BattleSummary::Dismiss() {
    if (!shown_) return;
    shown_ = false;
    ReleaseInput();
    runtime().log().Console("[BattleSummary] dismissed");
    // The summary took the intro's place on the way back to the login screen.
    if (LoginManager* login = scene().FindObjectOfType<LoginManager>()) login->RemoveVideo();
    scene().Destroy(gameObject());
}

void BattleSummary::CreateAccount() {
    // Copied first because Dismiss destroys the object that holds the record. Dismiss also removes
    // the login screen's video before the registration page opens.
    const bool guest = record_.guest;
    Dismiss();
    if (!guest) return;
    if (LoginManager* login = scene().FindObjectOfType<LoginManager>()) login->GoToRegisty();
}

void BattleSummary::ReleaseInput() {
    // Both Dismiss and OnDestroy come here, and the flag makes the second call do nothing.
    // OnDestroy covers an overlay destroyed without being dismissed, which would otherwise leave
    // the input captured.
    if (!holdsInput_) return;
    holdsInput_ = false;
    runtime().input().SetCapturing(false);
    for (auto& es : silenced_)
        if (EventSystem* e = es.Get()) e->SetEnabled(true);
    silenced_.clear();
}

void BattleSummary::OnDestroy() {
    ReleaseInput();
}

BattleSummaryBoard::BattleSummaryBoard(Runtime& runtime) : runtime_(runtime) {
    listener_ = runtime_.sceneLoaded.AddListener([this](Scene& scene) { SceneLoaded(scene); });
}

BattleSummaryBoard::~BattleSummaryBoard() {
    // The listener captured this board's address, so it must not outlive the board.
    runtime_.sceneLoaded.RemoveListener(listener_);
}

BattleSummaryBoard& BattleSummaryBoard::Of(Runtime& runtime) {
    if (BattleSummaryBoard* board = runtime.Service<BattleSummaryBoard>()) return *board;
    return runtime.SetService(std::make_unique<BattleSummaryBoard>(runtime));
}

void BattleSummaryBoard::SceneLoaded(Scene& scene) {
    // The scene with build index 2 leaves the record pending for a later one.
    if (!pending_ || scene.buildIndex() == 2) return;
    BattleRecord record = std::move(*pending_);
    // A moved-from optional still holds a value, so without the reset the next scene would show an
    // emptied record. A missing template therefore loses the record after one warning.
    pending_.reset();
    GameObject* overlay = scene.Instantiate(BattleSummary::kTemplate);
    BattleSummary* summary = overlay ? overlay->GetComponent<BattleSummary>() : nullptr;
    if (!summary) {
        runtime_.log().Warning("The battle summary cannot be shown: its template is missing");
        return;
    }
    runtime_.log().Console("[BattleSummary] " + BattleSummary::CauseLine(record) + "; " +
                           BattleSummary::CoinsLine(record) + "; " +
                           BattleSummary::TimeLine(record));
    summary->Show(record);
}

}  // namespace orv
