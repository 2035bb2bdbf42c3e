// The chat manager that the spawner hangs under a pilot's HUD, and the chat signal it sends.
#include "content/battle/ChatTemplates.hpp"

#include <optional>
#include <string>

#include "content/battle/TemplateNames.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/chat/ChatManager.hpp"
#include "game/chat/SendMsgToAllPlayer.hpp"
#include "net/NetworkObject.hpp"
#include "net/SpawnRules.hpp"

namespace orv {

namespace {

// Bottom of the HUD above the session status line, between the on-screen pad's regions, so a
// click on it steers nothing.
GameObject& BuildChatManager(Scene& scene) {
    GameObject& root = scene.CreateObject(std::string(Templates::kChatManager));
    root.AddComponent<NetworkObject>();
    root.AddComponent<RectTransform>().Stretch();
    ChatManager& chat = root.AddComponent<ChatManager>();
    chat.ChatObjectCollider = std::string(Templates::kChatSignal);

    // Shown only while the pilot types a line (the chat manager shows and hides it).
    GameObject& box = ui::MakeRect(scene, "ChatBox", root, {{0, 0}, {0, 0}, {2560, 1080}, {0, 0}});
    chat.chatBox = box;
    GameObject& field =
        ui::MakeRect(scene, "ChatInput", box, UiPlace::BottomLeftRect(560, 104, 1300, 238));
    InputField& input = field.AddComponent<InputField>();
    input.gameEdited = true;
    input.characterLimit = 64;
    input.placeholder = "Return or T to chat";
    chat.chatInputField = input;

    Button& send = ui::MakeButton(scene, "ChatSend", box,
                                  UiPlace::BottomLeftRect(1320, 104, 1470, 238), "Send");
    Handle<ChatManager> self(chat);
    send.onClick.AddListener([self] {
        if (auto* c = self.Get()) c->FireMessage();
    });

    Text& history = ui::MakeText(scene, "ChatHistory", root,
                                 UiPlace::BottomLeftRect(560, 244, 1470, 288), "", 26);
    history.color = Vec4(0.8f, 0.9f, 1.0f, 0.8f);
    chat.chatHistoryText = history;
    box.SetActive(false);
    return root;
}

GameObject& BuildChatSignal(Scene& scene) {
    GameObject& signal = scene.CreateObject(std::string(Templates::kChatSignal));
    signal.AddComponent<NetworkObject>();
    signal.AddComponent<SendMsgToAllPlayer>();
    return signal;
}

// What a chat signal may claim: it comes from a pilot with a ship of its own in the battle, and
// its line begins with that pilot's name as the relay recorded it at join, then " : ". A line
// is set once (right after the spawn, so it may still be empty then) and never changes.
struct ChatClaims {
    net::FieldRef line;

    net::ClaimResult Line(const net::SpawnClaim& c) const {
        const std::optional<std::string> text = c.Text(c.spawn, line);
        if (!text) return net::ClaimResult::Cut("its line is unreadable");
        const std::string prefix = std::string(c.SenderName()) + " : ";
        if (!text->empty() && (c.SenderName().empty() || !text->starts_with(prefix)))
            return net::ClaimResult::Cut("its line does not begin with its sender's pilot name");
        return {};
    }

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        if (!c.OwnObject(Templates::kShipKind))
            return net::ClaimResult::Hostile("its sender has no ship");
        return Line(c);
    }

    net::ClaimResult Update(const net::SpawnClaim& c, const net::SpawnMessage& before) const {
        if (net::ClaimResult r = Line(c); !r.allowed()) return r;
        const std::optional<std::string> was = c.Text(before, line);
        if (was && !was->empty())
            return net::ClaimResult::Cut("its line changed after it was sent");
        return {};
    }
};

}  // namespace

void RegisterChatTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    templates.Register(std::string(Templates::kChatManager),
                       [](Scene& s) -> GameObject& { return BuildChatManager(s); });
    templates.Register(std::string(Templates::kChatSignal),
                       [](Scene& s) -> GameObject& { return BuildChatSignal(s); });
    net::SpawnRuleBook& rules = net::SpawnRulesOf(runtime);
    // A pilot's chat front end, with the caps it has always had.
    net::SpawnRule& manager = rules.Declare(std::string(Templates::kChatManager));
    manager.family = net::ClaimFamily::Chat;
    manager.maxLive = 256;
    manager.perSecond = 20;
    manager.burst = 60;
    manager.claims = net::SpawnRule::NothingToClaim;
    // A pilot's own lines, a few live at once (each lives a second).
    net::SpawnRule& rule = rules.Declare(std::string(Templates::kChatSignal));
    rule.source = net::SpawnSource::OwnInput;
    rule.maxLive = 8;
    rule.perSecond = 2;
    rule.burst = 6;
    rule.family = net::ClaimFamily::Chat;
    const ChatClaims claims{rules.Field(&SendMsgToAllPlayer::shooterName)};
    rule.claims = claims;
    rule.updates = [claims](const net::SpawnClaim& after, const net::SpawnMessage& before) {
        return claims.Update(after, before);
    };
}

}  // namespace orv
