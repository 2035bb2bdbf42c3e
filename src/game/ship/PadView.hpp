#pragma once
// Shows the on-screen pad where the ship's step reads it. On a device that is not known to
// take touch (a desktop) the pad is not drawn until a touch is seen; its regions work all the
// same. The player's pad layout moves, resizes and fades the drawn regions.
#include <array>
#include <string_view>

#include "core/Math.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/ui/DisplayPreferences.hpp"
#include "game/ship/PadRegions.hpp"

namespace orv {

class GameObject;
class Panel;
class RectTransform;
class Text;

class PadView final : public Component {
public:
    enum Region { Up, Down, Right, Left, Fire, Skill, Speed, kRegions };
    struct Drawn {
        Handle<RectTransform> rect;
        Handle<Panel> panel;
        Handle<RectTransform> labelRect;
        Handle<Text> label;
        Vec4 colour{1.0f};
        float labelAlpha = 0.35f;
    };
    /// The pad's group (hidden while no touch is seen) and its drawn regions.
    Handle<GameObject> pad;
    std::array<Drawn, kRegions> regions;

    void Update(float dt) override;

    /// Whether this device takes touch: a phone, or a touch seen on this one.
    bool TouchDevice() const;
    /// The region of `layout` that region `i` draws.
    static PadRegion RegionOf(const PadRegions& regions, int i);

private:
    void Place(const PadLayout& layout);
    PadLayout placed_{};
    bool placedOnce_ = false;
};

}  // namespace orv
