// The chat manager that the spawner hangs under a pilot's HUD, and the chat signal it sends.
#include "content/battle/ChatTemplates.hpp"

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

    GameObject& field =
        ui::MakeRect(scene, "ChatInput", root, UiPlace::BottomLeftRect(560, 104, 1300, 238));
    InputField& input = field.AddComponent<InputField>();
    input.gameEdited = true;
    input.characterLimit = 64;
    input.placeholder = "Return or T to chat";
    chat.chatInputField = input;

    Button& send = ui::MakeButton(scene, "ChatSend", root,
                                  UiPlace::BottomLeftRect(1320, 104, 1470, 238), "Send");
    Handle<ChatManager> self(chat);
    send.onClick.AddListener([self] {
        if (auto* c = self.Get()) c->FireMessage();
    });

    Text& history = ui::MakeText(scene, "ChatHistory", root,
                                 UiPlace::BottomLeftRect(560, 244, 1470, 288), "", 26);
    history.color = Vec4(0.8f, 0.9f, 1.0f, 0.8f);
    chat.chatHistoryText = history;
    return root;
}

GameObject& BuildChatSignal(Scene& scene) {
    GameObject& signal = scene.CreateObject(std::string(Templates::kChatSignal));
    signal.AddComponent<NetworkObject>();
    signal.AddComponent<SendMsgToAllPlayer>();
    return signal;
}

}  // namespace

void RegisterChatTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    templates.Register(std::string(Templates::kChatManager),
                       [](Scene& s) -> GameObject& { return BuildChatManager(s); });
    templates.Register(std::string(Templates::kChatSignal),
                       [](Scene& s) -> GameObject& { return BuildChatSignal(s); });
    net::SpawnRuleBook& rules = net::SpawnRulesOf(runtime);
    // A pilot's chat front end and the lines it sends, with the caps they have always had.
    // What a chat line may claim (whose ship it comes from, whose name it begins with) is
    // checked where identity is.
    for (std::string_view name : {Templates::kChatManager, Templates::kChatSignal}) {
        net::SpawnRule& rule = rules.Declare(std::string(name));
        rule.family = net::ClaimFamily::Chat;
        rule.maxLive = 256;
        rule.perSecond = 20;
        rule.burst = 60;
        rule.claims = net::SpawnRule::NothingToClaim;
    }
}

}  // namespace orv
