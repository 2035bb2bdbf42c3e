/*
 * Tests the state behind the user interface controls, the rectangle layout and the audio source,
 * with no screen or sound involved. Controls clamp what they are given, then compare it with the
 * value they hold, and call their listeners only if it differs. Layout is plain arithmetic on a
 * parent rectangle, and an audio source works out from the clip length and the passing time
 * whether it is still playing.
 */
#include <gtest/gtest.h>

#include "TestWorld.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"

namespace orv::test {
namespace {

TEST(UiModels, ListenersFireOnlyOnRealChanges) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("ui");
    auto& slider = o.AddComponent<Slider>();
    auto& toggle = o.AddComponent<Toggle>();
    auto& dropdown = o.AddComponent<Dropdown>();
    auto& field = o.AddComponent<InputField>();
    dropdown.options = {"Track A", "Track B"};
    int sliderCalls = 0, toggleCalls = 0, dropdownCalls = 0, fieldCalls = 0;
    slider.onValueChanged.AddListener([&](float) { ++sliderCalls; });
    toggle.onValueChanged.AddListener([&](bool) { ++toggleCalls; });
    dropdown.onValueChanged.AddListener([&](int) { ++dropdownCalls; });
    field.onValueChanged.AddListener([&](std::string_view) { ++fieldCalls; });

    // Two of these five calls notify: the change to 0.5 and the clamped change to 1. Setting 1
    // again changes nothing, and the last call changes the value silently.
    slider.SetValue(0.5f);
    slider.SetValue(0.5f);
    slider.SetValue(7.0f);  // clamps to 1
    slider.SetValue(1.0f);
    slider.SetValueWithoutNotify(0.2f);
    // The toggle starts off, so only the first switch to on counts.
    toggle.SetIsOn(false);
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);
    dropdown.SetValue(0);
    // Two options allow the indexes 0 and 1. The dropdown starts at 0, so this is its one change.
    dropdown.SetValue(5);  // clamps to 1
    field.SetText("ann");
    field.SetText("ann");

    EXPECT_EQ(sliderCalls, 2);
    EXPECT_FLOAT_EQ(slider.value(), 0.2f);
    EXPECT_EQ(toggleCalls, 1);
    EXPECT_EQ(dropdownCalls, 1);
    EXPECT_EQ(dropdown.value(), 1);
    EXPECT_EQ(fieldCalls, 1);

    field.contentType = InputContentType::Password;
    // The second letter takes two bytes in UTF-8, so the text has five bytes but four characters.
    // The mask shows one bullet per character.
    field.SetText("p\xC3\xA4ss");
    EXPECT_EQ(field.displayText(), "\u2022\u2022\u2022\u2022");
}

TEST(UiModels, ButtonPressRespectsInteractableAndImageFillClamps) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("ui");
    auto& b = o.AddComponent<Button>();
    int clicks = 0;
    b.onClick.AddListener([&] { ++clicks; });
    b.Press();
    // Press itself checks the flag, so a disabled button ignores calls from code too.
    b.interactable = false;
    b.Press();
    EXPECT_EQ(clicks, 1);
    auto& img = o.AddComponent<Image>();
    img.SetFillAmount(1.7f);
    EXPECT_FLOAT_EQ(img.fillAmount(), 1.0f);
    img.SetFillAmount(-1);
    EXPECT_FLOAT_EQ(img.fillAmount(), 0.0f);
}

TEST(UiModels, RectLayoutAnchorsInsideTheParent) {
    RectTransform r;
    r.Place({1, 0}, {-20, 20}, {200, 100}, {1, 0});  // bottom-right corner, inset 20 px
    // The right edge lies at 2560 - 20 = 2540, and a width of 200 puts the left edge at 2340. The
    // result reads x, y, width, height.
    Vec4 rect = r.RectIn({0, 0, 2560, 1080});
    EXPECT_EQ(rect, Vec4(2340, 20, 200, 100));
    r.Stretch(10);
    // An inset of 10 on each side takes 20 off both sizes: 2540 by 1060.
    EXPECT_EQ(r.RectIn({0, 0, 2560, 1080}), Vec4(10, 10, 2540, 1060));
}

TEST(AudioModel, SourcePlaysForTheClipLengthOnASilentDevice) {
    TestWorld world;
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 1000;
    // 500 samples at 1000 per second last 0.5 s: still playing after 0.3 s, finished by 0.6 s.
    clip->samples.resize(500);  // 0.5 s
    auto& src = world.scene().CreateObject("speaker").AddComponent<AudioSource>();
    src.clip = clip;
    EXPECT_FALSE(src.isPlaying());
    src.Play();
    world.RunSeconds(0.3);
    EXPECT_TRUE(src.isPlaying());
    world.RunSeconds(0.3);
    EXPECT_FALSE(src.isPlaying());
    src.loop = true;
    src.Play();
    // Two seconds are four lengths of the clip, so only looping keeps it playing.
    world.RunSeconds(2);
    EXPECT_TRUE(src.isPlaying());
    src.Stop();
    EXPECT_FALSE(src.isPlaying());
    // Counts the calls to Play, not the rounds of the loop.
    EXPECT_EQ(src.playCount(), 2);
    world.runtime().audio().SetListenerVolume(3);
    EXPECT_FLOAT_EQ(world.runtime().audio().listenerVolume(), 1.0f);
}

}  // namespace
}  // namespace orv::test
