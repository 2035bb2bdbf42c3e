/*
 * Turns a network query or a typed address into three session settings and a scene load. Find
 * opens a listening window, Update polls the browser while it lasts and copies the answers into
 * `shown_`, and the buttons and JoinFound use indexes into that same list. Both ways of joining
 * end in Join, which overwrites the session settings; Start puts the configured values back.
 */
#include "game/hangar/BattleFinder.hpp"

#include <cctype>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

namespace {
constexpr const char* kDefaultTargets = "255.255.255.255:7776";
}

void BattleFinder::Start() {
    // A battle picked here lasts one battle: back in the hangar, the configured way returns.
    Settings& s = runtime().settings();
    const std::pair<const char*, const char*> keys[] = {
        {"SessionMode", "auto"}, {"SessionAddress", "127.0.0.1"}, {"SessionPort", "7777"}};
    // The first run copies each value under a "Configured" prefix, such as SessionPort to
    // ConfiguredSessionPort. Later runs find that copy and only restore from it, so a value
    // written by Join is not mistaken for the configured one.
    for (const auto& [key, fallback] : keys) {
        const std::string saved = std::string("Configured") + key;
        if (!s.Has(saved)) s.Set(saved, s.Has(key) ? s.Get(key) : std::string(fallback));
        s.Set(key, s.Get(saved));
    }
    ShowResults();
    if (GameObject* p = panel.Get()) p->SetActive(false);
}

void BattleFinder::TogglePanel() {
    GameObject* p = panel.Get();
    if (!p) return;
    p->SetActive(!p->activeSelf());
    if (p->activeSelf()) Find();
}

void BattleFinder::Say(const std::string& line) {
    if (Text* t = statusText.Get()) t->SetText(line);
}

void BattleFinder::Find() {
    std::vector<std::string> targets;
    const std::string list = runtime().settings().Get("DiscoveryTargets", kDefaultTargets);
    std::string item;
    // The added comma closes the last item, so "a, b" gives "a" and "b"; empty items are skipped.
    for (char c : list + ",") {
        if (c == ',') {
            if (!item.empty()) targets.push_back(item);
            item.clear();
        } else if (c != ' ') {
            item += c;
        }
    }
    if (!browser_) browser_ = std::make_unique<net::DiscoveryBrowser>();
    std::string error;
    if (!browser_->Query(targets, runtime().time().unscaledTime, error)) {
        Say("Cannot look for battles: " + error);
        return;
    }
    listening_ = listenSeconds;
    Say("Looking for battles on the local network...");
}

void BattleFinder::Update(float dt) {
    if (!browser_ || listening_ <= 0.0f) return;
    browser_->Poll(runtime().time().unscaledTime);
    // Counts unscaled time, so a slowed game clock does not stretch the window; `dt` stands in
    // when the unscaled delta is 0.
    listening_ -= runtime().time().unscaledDeltaTime > 0 ? runtime().time().unscaledDeltaTime : dt;
    shown_ = browser_->found();
    // Cut to the number of buttons, so the count in the status line matches what can be pressed.
    if (shown_.size() > resultButtons.size()) shown_.resize(resultButtons.size());
    ShowResults();
    // The check at the top stops later updates, so this result is written once per window.
    if (listening_ <= 0.0f)
        Say(shown_.empty() ? "No battle answered on the local network"
                           : std::to_string(shown_.size()) + " battle(s) found");
}

void BattleFinder::ShowResults() {
    for (std::size_t i = 0; i < resultButtons.size(); ++i) {
        Button* b = resultButtons[i].Get();
        if (!b) continue;
        b->gameObject().SetActive(i < shown_.size());
        if (i >= shown_.size()) continue;
        const net::FoundBattle& f = shown_[i];
        b->label = f.info.name + "   " + std::to_string(f.info.players) + "/" +
                   std::to_string(f.info.maxPlayers) + " players   " +
                   std::to_string(std::lround(f.pingMs)) + " ms";
    }
}

void BattleFinder::JoinFound(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= shown_.size()) return;
    Join(shown_[static_cast<std::size_t>(i)].address,
         shown_[static_cast<std::size_t>(i)].info.gamePort);
}

// Blanks are dropped, then the last colon splits host from port: "myhost:7800" gives "myhost" and
// 7800. A host that still holds a colon fails the character check. `host` and `port` may be
// overwritten even when the result is false.
bool BattleFinder::ParseAddress(const std::string& typed, std::string& host, int& port) {
    std::string t;
    for (char c : typed)
        if (!std::isspace(static_cast<unsigned char>(c))) t += c;
    const auto colon = t.rfind(':');
    host = colon == std::string::npos ? t : t.substr(0, colon);
    port = 7777;
    if (colon != std::string::npos) {
        const std::string digits = t.substr(colon + 1);
        // At most five digits keep std::stoi from overflowing; 99999 passes here and is refused by
        // the range check below.
        if (digits.empty() || digits.size() > 5) return false;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        port = std::stoi(digits);
    }
    if (host.empty() || host.size() > 253 || port < 1 || port > 65535) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

void BattleFinder::JoinTyped() {
    InputField* field = addressField.Get();
    std::string host;
    int port = 0;
    if (!field || !ParseAddress(field->text(), host, port)) {
        Say("Type an address such as 192.168.1.20 or 192.168.1.20:7777");
        return;
    }
    Join(host, port);
}

void BattleFinder::Join(const std::string& host, int port) {
    Settings& s = runtime().settings();
    s.Set("SessionMode", "join");
    s.Set("SessionAddress", host);
    s.Set("SessionPort", std::to_string(port));
    runtime().LoadScene(battleScene);
}

}  // namespace orv
