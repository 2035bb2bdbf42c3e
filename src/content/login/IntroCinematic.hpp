#pragma once
// The login screen's intro film, made from the scene itself: while the film's object is
// shown, the camera flies past the ship line-up and the captions fade in and out, all as a
// function of the video player's time. When the film is gone the camera settles at the
// screen's resting view and the login canvas appears.
#include <vector>

#include "core/Math.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class GameObject;
class Text;
class Transform;
class VideoPlayer;

class IntroCinematic final : public Component {
public:
    Handle<VideoPlayer> player;
    Handle<GameObject> video;
    /// The screen's own canvas, hidden while the film plays.
    Handle<GameObject> screenCanvas;
    Handle<Transform> cameraRig;
    Handle<Text> title;
    /// Captions, each shown for an equal share of the film.
    std::vector<Handle<Text>> captions;
    Vec3 restPosition{0.0f, 1.5f, -6.0f};
    Vec3 restLookAt{0.0f, -1.0f, 16.0f};

    void Update(float dt) override;

private:
    void ShowFilm(double t);
    bool wasShown_ = true;
    bool settled_ = false;
};

}  // namespace orv
