// Key and button bindings chosen on the settings menu's controls page, kept in a real profile
// store on disk: they hold after a restart, conflicts are shown, the defaults come back.
#include <gtest/gtest.h>

#include "TempDir.hpp"
#include "TestWorld.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "platform/store/SqliteProfileStore.hpp"

namespace orv::test {
namespace {

// Runs one game world over the profile stored in a directory. A test builds a second Hangar on the
// same directory only after the first has left its block, so what the second one reads must have
// come from disk.
class Hangar {
public:
    explicit Hangar(const TempDir& dir) {
        TestWorldOptions o;
        // The scene is loaded by hand further down, after the store is set, so that its start-up
        // code already reads the stored profile.
        o.startScene = -1;
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(1, o);
        auto store = SqliteProfileStore::Open(dir.path(), rt().log());
        EXPECT_NE(store, nullptr);
        rt().SetProfileStore(std::move(store));
        rt().profile().SetString("PlayerName", "Ann");
        EXPECT_TRUE(rt().LoadSceneNow(1));
        world_->Step();
    }
    Runtime& rt() { return world_->runtime(); }
    TestWorld& world() { return *world_; }
    // Searches hidden buttons too. A wrong name records a failure and returns one shared dummy, so
    // the test runs on without a null reference; whatever is set on the dummy stays for the next
    // miss.
    Button& FindButton(const std::string& name) {
        for (Button* b : rt().scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == name) return *b;
        ADD_FAILURE() << "no button " << name;
        static Button none;
        return none;
    }
    void Press(const std::string& name) {
        FindButton(name).Press();
        world_->Step();
    }
    /// Opens the settings menu and its controls page, as a player clicks them.
    void OpenControls() {
        SettingsMenu* menu = rt().scene().FindObjectOfType<SettingsMenu>();
        // The assertion leaves only this helper, so after a failure here the calling test still
        // goes on.
        ASSERT_NE(menu, nullptr);
        menu->gotoESC();
        world_->Step();
        Press("ControlsButton");
    }
    // Press and release fall in separate steps, so a whole step sees the key held.
    void TapKey(Key k) {
        world_->input().KeyDown(world_->now(), k);
        world_->Step();
        world_->input().KeyUp(world_->now(), k);
        world_->Step();
    }
    // An empty result means the text exists and shows no clash; "(none)" means there is no such
    // text, so comparing with "" checks both.
    std::string Conflict(const std::string& action) {
        for (Text* t : rt().scene().FindObjectsOfType<Text>(true))
            if (t->gameObject().name() == action + "Conflict") return t->text;
        return "(none)";
    }

private:
    std::unique_ptr<TestWorld> world_;
};

TEST(ControlBindings, RebindingIsKeptAcrossRestarts) {
    TempDir dir("rebind");
    {
        Hangar hangar(dir);
        hangar.OpenControls();
        hangar.Press("FireKey");
        EXPECT_EQ(hangar.FindButton("FireKey").label, "Press a key...");
        hangar.TapKey(Key::J);
        EXPECT_EQ(hangar.FindButton("FireKey").label, "J");
        hangar.Press("FirePad");
        hangar.world().input().PadConnected(hangar.world().now(), 1);
        hangar.world().input().TapPad(hangar.world().now(), PadButton::B);
        hangar.world().RunSeconds(0.2);
        EXPECT_EQ(hangar.FindButton("FirePad").label, "B");
        // A key that another control has is taken all the same, and the clash is shown.
        hangar.Press("BoostKey");
        hangar.TapKey(Key::J);
        EXPECT_NE(hangar.Conflict("Fire").find("Also Boost"), std::string::npos);
        EXPECT_NE(hangar.Conflict("Boost").find("Also Fire"), std::string::npos);
        EXPECT_EQ(hangar.Conflict("Forward"), "");
        // Escape while waiting leaves the binding as it was.
        hangar.Press("BoostKey");
        hangar.TapKey(Key::Escape);
        // Boost took J in the clash above, so J and not its default is what must be left.
        EXPECT_EQ(hangar.rt().input().bindings().key(ControlAction::Boost), Key::J);
    }
    {
        Hangar hangar(dir);
        const ControlBindings& b = hangar.rt().input().bindings();
        EXPECT_EQ(b.key(ControlAction::Fire), Key::J);
        EXPECT_EQ(b.pad(ControlAction::Fire), PadButton::B);
        EXPECT_EQ(b.key(ControlAction::Boost), Key::J);
        // J now presses what the game reads as fire (and boost); F no longer does.
        hangar.world().input().KeyDown(hangar.world().now(), Key::J);
        hangar.world().Step();
        // The game keeps asking for the default keys, F for fire and R for boost, and the bindings
        // translate. With both actions on J, one held key answers both questions.
        EXPECT_TRUE(hangar.rt().input().GetKey(Key::F));
        EXPECT_TRUE(hangar.rt().input().GetKey(Key::R));
        hangar.world().input().KeyUp(hangar.world().now(), Key::J);
        hangar.world().input().KeyDown(hangar.world().now(), Key::F);
        hangar.world().Step();
        EXPECT_FALSE(hangar.rt().input().GetKey(Key::F));
        hangar.world().input().KeyUp(hangar.world().now(), Key::F);
        hangar.OpenControls();
        hangar.Press("RestoreDefaults");
        EXPECT_EQ(hangar.Conflict("Fire"), "");
    }
    {
        Hangar hangar(dir);
        const ControlBindings& b = hangar.rt().input().bindings();
        const ControlBindings defaults = ControlBindings::Defaults();
        // Comparing the whole tables shows that the restore reached every action, not just the two
        // that were changed.
        EXPECT_EQ(b.keys, defaults.keys);
        EXPECT_EQ(b.pads, defaults.pads);
    }
}

TEST(ControlBindings, AStoredListThatMakesNoSenseKeepsTheDefaults) {
    MemoryProfileStore profile;
    // Only Left=K is usable. The rest are a reserved key, an unknown action, an empty key, an
    // unknown key, a bare equals sign, an empty entry and a name without a value; each must be
    // skipped without spoiling its neighbours.
    profile.SetString("KeyBindings", "Fire=Escape,Nope=J,Forward=,Back=NotAKey,Left=K,=,,Up");
    // Start is refused for Fire, which keeps X, while the valid entry after it is still taken.
    profile.SetString("PadBindings", "Fire=Start,Boost=Y");
    profile.SetFloat("PadDeadZone", 7.0f);
    const ControlBindings b = ControlBindings::Load(profile);
    EXPECT_EQ(b.key(ControlAction::Fire), Key::F);  // Escape belongs to the menu
    EXPECT_EQ(b.key(ControlAction::Forward), Key::W);
    EXPECT_EQ(b.key(ControlAction::Back), Key::S);
    EXPECT_EQ(b.key(ControlAction::Left), Key::K);
    EXPECT_EQ(b.pad(ControlAction::Fire), PadButton::X);
    EXPECT_EQ(b.pad(ControlAction::Boost), PadButton::Y);
    // The stored 7.0 is brought down to 0.9 instead of being used as it is.
    EXPECT_FLOAT_EQ(b.deadZone, 0.9f);
}

}  // namespace
}  // namespace orv::test
