#pragma once
// The hangar's way to pick a battle: "Find battles" asks the local network (the targets in the
// setting DiscoveryTargets, by default the broadcast address on port 7776) and lists what
// answers with its name, players and ping; a press on one joins it. An address typed in the
// field ("host" or "host:port") is joined the same way. The lobby's own battle button keeps
// the automatic host-or-join: the choice made here lasts for one battle.
#include <memory>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "net/Discovery.hpp"

namespace orv {

class Button;
class GameObject;
class InputField;
class Text;

class BattleFinder final : public Component {
public:
    Handle<InputField> addressField;
    std::vector<Handle<Button>> resultButtons;  ///< one per battle shown
    Handle<Text> statusText;
    Handle<GameObject> panel;  ///< holds the list and the field; closed at start
    int battleScene = 2;
    float listenSeconds = 1.0f;  ///< how long answers are gathered after asking

    void Start() override;
    void Update(float dt) override;

    /// Opens the panel (and asks at once) or closes it.
    void TogglePanel();
    /// Asks the local network for battles.
    void Find();
    /// Joins the i-th battle listed.
    void JoinFound(int i);
    /// Joins the address typed in the field.
    void JoinTyped();
    const std::vector<net::FoundBattle>& found() const { return shown_; }

    /// "host" or "host:port" (port 7777 when absent) as typed; false when it is not an address.
    static bool ParseAddress(const std::string& typed, std::string& host, int& port);

private:
    void Join(const std::string& host, int port);
    void Say(const std::string& line);
    void ShowResults();

    std::unique_ptr<net::DiscoveryBrowser> browser_;
    std::vector<net::FoundBattle> shown_;
    float listening_ = 0.0f;
};

}  // namespace orv
