#pragma once
// Draws a scene's UI models with Dear ImGui: canvases laid out on their reference canvas and
// scaled to the window (world-space canvases at their place, facing the camera), world-space
// text labels facing the camera, and the interactive
// controls. Controls change their models through the models' setters (so listeners fire),
// after the frame is drawn, and only on canvases that the active event system serves.
#include <SDL.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Math.hpp"
#include "engine/ui/DisplayPreferences.hpp"
#include "engine/ui/ScreenMetrics.hpp"
#include "platform/desktop/CameraView.hpp"
#include "platform/desktop/ImGuiRenderer.hpp"

namespace orv {

class Scene;
class GameObject;
class Canvas;
class Log;
class UiNavigator;

class UiDrawer {
public:
    UiDrawer() = default;
    UiDrawer(const UiDrawer&) = delete;
    UiDrawer& operator=(const UiDrawer&) = delete;
    ~UiDrawer();

    /// Creates the ImGui context, its SDL backend and its GL renderer; `fontPath` empty for the
    /// built-in choice (DejaVu Sans when installed, else ImGui's own font).
    [[nodiscard]] bool Init(SDL_Window* window, SDL_GLContext context, Log& log,
                            const std::string& fontPath = {});
    /// Lets ImGui see an event (pointer, keys, text).
    void ProcessEvent(const SDL_Event& event);
    /// Draws the labels and canvases of `scene` over the current framebuffer.
    void Draw(Scene& scene, const CameraView& view);
    /// Applies what the player did to the controls while they were drawn.
    void ApplyPendingChanges();
    /// True while a text field has the keyboard.
    bool typing() const;

    /// The canvases that receive pointer input in `scene`.
    static bool CanvasReceivesInput(const Scene& scene, const Canvas& canvas);

    /// What the last frame drew of the world's marks, for tests and diagnostics.
    struct WorldMarks {
        int hitMarks = 0;
        int labels = 0;
        int labelsHiddenForText = 0;  ///< left out where a keep-clear text is
        float largestLabelPixels = 0.0f;
        std::vector<ImVec2> edgeArrowPositions;
        std::vector<std::string> edgeArrowLabels;
    };
    const WorldMarks& lastWorldMarks() const { return marks_; }

private:
    /// Paints the screen outside the safe area black, as a phone's notch would hide it; for
    /// trying a safe area on a desktop (the "SafeArea" setting).
    void DrawSafeAreaMask(ImVec2 window);

    ScreenMetrics screen_;  // this frame's screen, from the runtime
    struct Frame {
        ImVec2 window;
        ImVec2 origin;    // screen position of the canvas's top-left corner
        Vec2 scale;       // screen points per reference pixel, per axis
        float fontScale;  // screen points per reference pixel for text
    };
    void DrawLabels(Scene& scene, const CameraView& view, ImVec2 window);
    /// Edge arrows for marked places off screen, and hit marks around the centre.
    void DrawScreenMarkers(Scene& scene, const CameraView& view, ImVec2 window);
    /// Whether a rectangle overlaps a keep-clear text of the previous frame.
    bool CoversKeptText(ImVec2 min, ImVec2 max) const;
    /// Sets the frame's mapping for `canvas`; false when it is not on screen.
    bool PlaceCanvas(const Canvas& canvas, const CameraView& view, ImVec2 window);
    ImVec2 ToScreenMin(Vec4 referenceRect) const;
    ImVec2 ToScreenMax(Vec4 referenceRect) const;
    void DrawCanvas(Canvas& canvas, bool interactive);
    void DrawElement(GameObject& object, Vec4 parentRect, bool interactive);
    /// The shown modal panel's object in the tree under `object`, the last one drawn; or null.
    static GameObject* FindModal(GameObject& object);
    void DrawComponents(GameObject& object, ImVec2 min, ImVec2 max, bool interactive);
    ImFont* FontFor(float pixelSize) const;
    void UseFontSize(float pixelSize);

    ImGuiContext* context_ = nullptr;
    bool backendsReady_ = false;
    ImGuiRenderer glRenderer_;
    ImFont* regular_ = nullptr;
    ImFont* bold_ = nullptr;
    float fontBaseSize_ = 48.0f;
    Frame frame_{};
    Vec2 reference_{2560.0f, 1080.0f};
    std::vector<std::function<void()>> pending_;
    GameObject* modal_ = nullptr;  // of the canvas being drawn
    bool canvasInteractive_ = false;
    // Of the scene being drawn: the player's scale and palette, and the controller's focus.
    float uiScale_ = 1.0f;
    ColourVision palette_ = ColourVision::Standard;
    const UiNavigator* navigator_ = nullptr;
    // Keep-clear texts' rectangles: those of the frame drawn last, and those being drawn.
    std::vector<std::pair<ImVec2, ImVec2>> keepClear_, keepClearNext_;
    WorldMarks marks_;
};

}  // namespace orv
