/*
 * Draws the game's UI through ImGui and turns clicks, drags and typing on it into changes of the
 * UI components. Draw opens an ImGui frame, paints world labels, edge markers and then the root
 * canvases in stacking order, and renders the result. For each canvas PlaceCanvas first sets
 * frame_ and reference_, which the recursive element drawing reads to turn canvas units into
 * pixels. Most edits made by a control are queued in pending_ and take effect only when
 * ApplyPendingChanges runs, so call it after Draw. Init must succeed first; until then drawing and
 * event handling do nothing.
 */
#include "platform/desktop/UiDrawer.hpp"

#include <backends/imgui_impl_sdl.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Log.hpp"
#include "engine/GameObject.hpp"
#include "engine/Handle.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/ColourPalette.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "engine/ui/UiNavigator.hpp"
#include "engine/ui/UiScale.hpp"
#include "platform/desktop/UiText.hpp"

namespace orv {

namespace {
// Face colours of a button that has no Image or Panel to serve as its background, also borrowed by
// other controls. Components run from 0 to 1 with alpha last, so the faces let a little of the
// scene through.
const Vec4 kControlFace{0.10f, 0.20f, 0.38f, 0.92f};
const Vec4 kControlHover{0.16f, 0.32f, 0.56f, 0.95f};
const Vec4 kControlPress{0.07f, 0.14f, 0.28f, 0.95f};
const Vec4 kControlEdge{0.35f, 0.65f, 1.0f, 0.85f};
const Vec4 kControlChosen{0.12f, 0.38f, 0.62f, 0.95f};
const Vec4 kTrack{0.03f, 0.05f, 0.10f, 0.85f};
const Vec4 kAccent{0.25f, 0.75f, 1.0f, 1.0f};
const Vec4 kFieldFace{0.02f, 0.04f, 0.08f, 0.85f};

// Glyphs: Latin-1, general punctuation (• …), arrows and geometric shapes (▲ ▼ ●).
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};

// Queues `fn` to run on `model` once drawing is over. It keeps a handle instead of a reference, so
// when the model can no longer be reached by then the change is dropped rather than run on a dead
// object.
template <class T>
void Later(std::vector<std::function<void()>>& pending, T& model, std::function<void(T&)> fn) {
    Handle<T> h(model);
    pending.push_back([h, fn = std::move(fn)] {
        if (T* m = h.Get()) fn(*m);
    });
}

// Tries the directories in order and returns the first path that exists, or an empty string when
// there is none. The error_code overload of exists makes an unreadable directory count as a miss
// instead of throwing.
std::string FindFont(const char* file) {
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                            "/usr/local/share/fonts/"}) {
        std::string p = std::string(dir) + file;
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) return p;
    }
#ifdef __ANDROID__
    // Android ships Roboto, not DejaVu.
    const std::string own =
        std::string("/system/fonts/") +
        (std::string_view(file).find("Bold") != std::string_view::npos ? "Roboto-Bold.ttf"
                                                                       : "Roboto-Regular.ttf");
    std::error_code ec;
    if (std::filesystem::exists(own, ec)) return own;
#endif
    return {};
}
// Pictures drawn from lines rather than from an image file, each with its own shape and
// colour (tinted by the image's colour). False for a name that is not one of them.
bool DrawBuiltInPicture(ImDrawList* list, const std::string& sprite, ImVec2 min, ImVec2 max,
                        Vec4 tint, ColourVision palette) {
    const float w = max.x - min.x, h = max.y - min.y;
    const float size = std::min(w, h);
    const ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    const float thick = std::max(1.5f, size * 0.07f);
    // The tint multiplies the picture's own colour channel by channel, alpha included, before the
    // palette is applied; a white tint leaves the own colour as it is.
    auto colour = [&](Vec4 own) { return ToImColor(PaletteColour(palette, own * tint)); };
    if (sprite == "radar-frame") {
        // Four corner brackets: a target on the scope, not yet on the nose.
        const ImU32 col = colour(Vec4(0.45f, 0.9f, 1.0f, 0.95f));
        const float r = size * 0.45f, arm = size * 0.18f;
        for (int sx = -1; sx <= 1; sx += 2) {
            for (int sy = -1; sy <= 1; sy += 2) {
                // The signs pick one of the four corners, and subtracting sign times arm runs both
                // strokes back towards the centre line, so each bracket opens inwards.
                const ImVec2 corner{c.x + sx * r, c.y + sy * r};
                list->AddLine(corner, ImVec2(corner.x - sx * arm, corner.y), col, thick);
                list->AddLine(corner, ImVec2(corner.x, corner.y - sy * arm), col, thick);
            }
        }
        return true;
    }
    if (sprite == "radar-lock") {
        // A ring with cross-hair ticks and a centre diamond: the target lies on the nose.
        const ImU32 col = colour(Vec4(1.0f, 0.28f, 0.2f, 1.0f));
        // Each tick straddles the ring, from r - tick to r + tick. At size 100 that is 24 to 52
        // pixels from the centre, 2 pixels past the edge of a square rectangle.
        const float r = size * 0.38f, tick = size * 0.14f;
        list->AddCircle(c, r, col, 40, thick);
        list->AddLine(ImVec2(c.x - r - tick, c.y), ImVec2(c.x - r + tick, c.y), col, thick);
        list->AddLine(ImVec2(c.x + r - tick, c.y), ImVec2(c.x + r + tick, c.y), col, thick);
        list->AddLine(ImVec2(c.x, c.y - r - tick), ImVec2(c.x, c.y - r + tick), col, thick);
        list->AddLine(ImVec2(c.x, c.y + r - tick), ImVec2(c.x, c.y + r + tick), col, thick);
        const float d = size * 0.08f;
        list->AddQuadFilled(ImVec2(c.x, c.y - d), ImVec2(c.x + d, c.y), ImVec2(c.x, c.y + d),
                            ImVec2(c.x - d, c.y), col);
        return true;
    }
    return false;
}
}  // namespace

// The SDL backend keeps its state in the current context, so this context is made current and the
// backend shut down before the context is destroyed. Without a successful Init there is no backend
// left to stop, only perhaps a context.
UiDrawer::~UiDrawer() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendsReady_) {
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context_);
}

// Creates the context, loads the fonts, then starts the SDL backend and the GL renderer. A missing
// font is not a failure, since ImGui's built-in one takes its place; only a backend or renderer
// that does not start returns false. The context then stays until the destructor.
bool UiDrawer::Init(SDL_Window* window, SDL_GLContext glContext, Log& log,
                    const std::string& fontPath) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its window layout and log files to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The game decides about the cursor (lock, visibility), not ImGui.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowBorderSize = 0.0f;
    // The canvas window covers the whole screen and positions items by absolute coordinates, so it
    // needs no inner padding. The dropdown's popup sets its own.
    style.WindowPadding = ImVec2(0, 0);
    style.PopupRounding = 6.0f;
    style.FrameRounding = 6.0f;

    // A font given by the caller is used for both weights: bold stays empty here and falls back to
    // the regular face below. Without one, each weight is looked up on the system by itself.
    const std::string regular = fontPath.empty() ? FindFont("DejaVuSans.ttf") : fontPath;
    const std::string bold = fontPath.empty() ? FindFont("DejaVuSans-Bold.ttf") : std::string();
    if (!regular.empty())
        regular_ =
            io.Fonts->AddFontFromFileTTF(regular.c_str(), fontBaseSize_, nullptr, kGlyphRanges);
    if (!regular_) {
        // Finding no system font at all falls back silently; only a path that was given or found
        // and then failed to load is worth a warning.
        if (!regular.empty() || !fontPath.empty())
            log.Warning("UI font \"" + regular + "\" could not be loaded");
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f;
        regular_ = io.Fonts->AddFontDefault(&cfg);
        // fontBaseSize_ must match the size the font was built at, because UseFontSize divides by
        // it. With 13 here, a request for 26 pixels gives a scale of 2; a stale base would draw
        // text at the wrong size.
        fontBaseSize_ = 13.0f;
    }
    if (!bold.empty())
        bold_ = io.Fonts->AddFontFromFileTTF(bold.c_str(), fontBaseSize_, nullptr, kGlyphRanges);
    // From here on both font pointers are set, so FontFor never has to check for null.
    if (!bold_) bold_ = regular_;

    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext)) return false;
    if (!glRenderer_.Init(log)) {
        // backendsReady_ is still false, so the destructor will skip the SDL backend; it has to be
        // stopped here.
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    backendsReady_ = true;
    return true;
}

// Feeds one SDL event to ImGui. Escape is held back only while a text field has the keyboard; at
// other times ImGui sees it too.
void UiDrawer::ProcessEvent(const SDL_Event& event) {
    if (!backendsReady_) return;
    ImGui::SetCurrentContext(context_);
    // Escape belongs to the game (the settings menu); in ImGui it would revert a field's text.
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
        event.key.keysym.scancode == SDL_SCANCODE_ESCAPE && ImGui::GetIO().WantTextInput)
        return;
    ImGui_ImplSDL2_ProcessEvent(&event);
}

// ImGui refreshes WantTextInput when a frame begins, so the answer reflects the last frame drawn.
// The checks come first because GetIO needs a context.
bool UiDrawer::typing() const {
    return context_ && backendsReady_ && ImGui::GetIO().WantTextInput;
}

// Text of 34 pixels and more uses the bold face. The argument is the final size on screen, so the
// same label can change weight when the window or UI scale grows.
ImFont* UiDrawer::FontFor(float pixelSize) const {
    return pixelSize >= 34.0f ? bold_ : regular_;
}

// Scales the font of the current ImGui window, so it must be called between that window's Begin
// and End, and it stays in force there until changed. The floor of 4 pixels keeps the scale above
// zero for tiny or negative sizes.
void UiDrawer::UseFontSize(float pixelSize) {
    ImGui::SetWindowFontScale(std::max(pixelSize, 4.0f) / fontBaseSize_);
}

// Says whether an EventSystem in the scene serves this canvas. With none, the canvas is still
// drawn but its controls do not react. The cast is there only to reach transform() from a const
// canvas; nothing is modified.
bool UiDrawer::CanvasReceivesInput(const Scene& scene, const Canvas& canvas) {
    const Transform& canvasRoot = const_cast<Canvas&>(canvas).transform().root();
    for (EventSystem* es : scene.FindObjectsOfType<EventSystem>()) {
        // A system outside every canvas tree serves them all; one inside serves its own tree.
        if (!es->gameObject().GetComponentInParent<Canvas>()) return true;
        if (&es->transform().root() == &canvasRoot) return true;
    }
    return false;
}

// Builds and renders one complete UI frame. Labels go to ImGui's background list, canvases to a
// window above it and markers to the foreground list, so those three layers stack the same way
// whatever the order of the calls.
void UiDrawer::Draw(Scene& scene, const CameraView& view) {
    if (!backendsReady_) return;
    ImGui::SetCurrentContext(context_);
    // The backends go before ImGui::NewFrame, which needs the display size and time step that the
    // SDL backend fills in; DisplaySize is read only afterwards.
    glRenderer_.NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const ImVec2 window = ImGui::GetIO().DisplaySize;
    Runtime& runtime = scene.runtime();
    // The frame's settings are copied into members once, so each canvas and element of this frame
    // uses the same scale, palette, navigator and screen.
    uiScale_ = DisplayPreferences::ClampUiScale(runtime.display().uiScale);
    palette_ = runtime.display().palette;
    navigator_ = &runtime.navigator();
    screen_ = runtime.screen();
    // Labels and markers are drawn before the texts they must avoid, so they test against the
    // rectangles recorded during the previous frame. The texts drawn below fill keepClearNext_
    // afresh; the clear gives the moved-from vector a known empty state.
    keepClear_ = std::move(keepClearNext_);
    keepClearNext_.clear();
    marks_ = {};

    DrawLabels(scene, view, window);

    std::vector<Canvas*> canvases;
    bool menuShown = false;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>()) {
        const Transform* parent = c->transform().parent();
        // The search starts at the parent, because starting at the canvas itself would find that
        // same canvas and skip every one that has a parent.
        if (parent && parent->gameObject().GetComponentInParent<Canvas>())
            continue;  // nested: drawn with its root
        canvases.push_back(c);
        menuShown = menuShown || FindModal(c->gameObject()) != nullptr;
    }
    // The way to targets and hits matters while flying, not in a menu drawn over the battle.
    if (!menuShown) DrawScreenMarkers(scene, view, window);
    // What stands in the world is drawn under every screen canvas: a marker never hides the HUD.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        // World canvases come first whatever their sortingOrder: a world canvas of order 10 is
        // still drawn before a screen canvas of order -5. Within each group lower orders are drawn
        // first, and the stable sort keeps the found order for ties.
        const bool worldA = a->renderMode == CanvasRenderMode::WorldSpace;
        const bool worldB = b->renderMode == CanvasRenderMode::WorldSpace;
        if (worldA != worldB) return worldA;
        return a->sortingOrder < b->sortingOrder;
    });

    // All canvases share one borderless window over the whole display, so their order in its draw
    // list alone decides which one covers which.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(window);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoFocusOnAppearing |
                                   // Nav inputs stay on: they carry Tab from field to field.
                                   ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##canvases", nullptr, flags);
    for (Canvas* c : canvases) {
        // PlaceCanvas sets the frame_ and reference_ that DrawCanvas works with, so the two must
        // be called as a pair, and a false result must skip the drawing.
        if (!PlaceCanvas(*c, view, window)) continue;
        DrawCanvas(*c, CanvasReceivesInput(scene, *c));
    }
    ImGui::End();
    // The mask goes last into the foreground list, so it also covers the markers that were added
    // there earlier.
    if (scene.runtime().settings().Has("SafeArea")) DrawSafeAreaMask(window);

    ImGui::Render();
    glRenderer_.Render(ImGui::GetDrawData());
}

// Paints black bars over what lies outside the safe area, whose rectangle is x, y, width and
// height from the top left. In a 1000×500 window a safe area of (50, 0, 900, 480) gives a left bar
// 0..50, a right bar 950..1000, an empty top bar and a bottom bar 480..500. The overlaps at the
// corners do not show, as the colour is opaque.
void UiDrawer::DrawSafeAreaMask(ImVec2 window) {
    ScreenMetrics screen = screen_;
    screen.size = {window.x, window.y};
    const Vec4 safe = screen.SafeRect();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    list->AddRectFilled(ImVec2(0, 0), ImVec2(safe.x, window.y), black);
    list->AddRectFilled(ImVec2(safe.x + safe.z, 0), window, black);
    list->AddRectFilled(ImVec2(0, 0), ImVec2(window.x, safe.y), black);
    list->AddRectFilled(ImVec2(0, safe.y + safe.w), window, black);
}

// Runs the queued changes in the order they were made. The queue is moved out first, so anything
// added while they run waits for the next call instead of changing the vector being walked.
void UiDrawer::ApplyPendingChanges() {
    auto work = std::move(pending_);
    pending_.clear();
    for (auto& fn : work) fn();
}

// Draws the world's text labels as upright screen text, sized by perspective and then held within
// each label's own limits. A label is skipped when it is empty, does not project, would be under 5
// pixels high or would overlap text that must stay readable.
void UiDrawer::DrawLabels(Scene& scene, const CameraView& view, ImVec2 window) {
    if (!view.valid) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float halfTan = std::tan(glm::radians(view.fieldOfView) * 0.5f);
    for (TextLabel3D* label : scene.FindObjectsOfType<TextLabel3D>()) {
        if (label->text.empty()) continue;
        Vec2 screen;
        float depth = 0.0f;
        if (!view.Project(label->transform().renderPosition(), {window.x, window.y}, screen, depth))
            continue;
        const float worldHeight =
            label->characterSize * label->fontSize * label->transform().lossyScale().y;
        // The limits are fractions of the window's height. The maximum is raised to at least the
        // minimum because std::clamp is undefined when its bounds are reversed.
        const float minPx = std::max(label->minScreenFraction, 0.0f) * window.y;
        const float maxPx = std::max(label->maxScreenFraction * window.y, minPx);
        // At distance `depth` the view is 2 · depth · halfTan world units high, and that height
        // fills the window. A label 2 units high at depth 50 with a 90° view (halfTan 1) in a
        // 1000-pixel window comes to 2 / 100 · 1000 = 20 pixels.
        const float px =
            std::clamp(worldHeight / (2.0f * depth * halfTan) * window.y, minPx, maxPx);
        if (px < 5.0f) continue;
        // A label's width is not known before it is laid out; half a line per letter is near.
        const float halfWidth = 0.3f * px * static_cast<float>(label->text.size());
        if (CoversKeptText(ImVec2(screen.x - halfWidth, screen.y - px * 0.6f),
                           ImVec2(screen.x + halfWidth, screen.y + px * 0.6f))) {
            ++marks_.labelsHiddenForText;
            continue;
        }
        ++marks_.labels;
        marks_.largestLabelPixels = std::max(marks_.largestLabelPixels, px);
        UiTextStyle style;
        style.size = px;
        style.color = label->color;
        style.alignment = TextAlignment::MiddleCenter;
        style.wrap = false;
        // The box reaches 2000 pixels to either side so that its width does not limit the line;
        // with centred alignment and no wrapping the text sits on the projected point.
        DrawUiText(list, FontFor(px), ImVec2(screen.x - 2000.0f, screen.y - px),
                   ImVec2(screen.x + 2000.0f, screen.y + px), label->text, style);
    }
}

// Tests a rectangle against the texts kept clear, as recorded in the previous frame. The
// comparisons are strict, so rectangles that merely share an edge do not count as overlapping.
bool UiDrawer::CoversKeptText(ImVec2 min, ImVec2 max) const {
    for (const auto& [kmin, kmax] : keepClear_) {
        if (min.x < kmax.x && max.x > kmin.x && min.y < kmax.y && max.y > kmin.y) return true;
    }
    return false;
}

// Draws two kinds of mark from the same camera-frame direction: an arc around the screen's centre
// for a hit, and an arrow at the screen's edge for a place that is out of sight. marks_ records
// what was drawn.
void UiDrawer::DrawScreenMarkers(Scene& scene, const CameraView& view, ImVec2 window) {
    if (!view.valid) return;
    // Over the HUD, where the HUD leaves room: the marks sit at the screen's edges and centre,
    // and stay clear of the log.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 centre(window.x * 0.5f, window.y * 0.5f);
    // Edge arrows sit inside a margin, clear of the screen's border and each other's labels.
    const float margin = std::max(window.y * 0.06f, 24.0f);
    const float arrow = std::max(window.y * 0.022f, 9.0f);
    const float textPx = std::max(window.y * 0.026f, 13.0f);
    for (ScreenMarker* m : scene.FindObjectsOfType<ScreenMarker>()) {
        // Written as a negated comparison so that a NaN strength is skipped along with zero and
        // negative ones.
        if (!(m->strength > 0.0f)) continue;
        const Vec3 offset = m->Place() - view.position;
        // The place in the camera's frame: x right, y up, z ahead.
        const float x = glm::dot(offset, view.right), y = glm::dot(offset, view.up);
        const float z = glm::dot(offset, view.forward);
        Vec4 colour = m->color;
        // Strength fades the mark through its alpha; values above 1 do not make it more opaque
        // than its own colour.
        colour.a *= std::clamp(m->strength, 0.0f, 1.0f);
        if (m->style == ScreenMarkerStyle::HitDirection) {
            // The side the hit came from; straight behind reads as below.
            Vec2 dir(x, -y);
            // Directly ahead or behind, the sideways part is close to zero and normalising it
            // would give no usable direction. Behind then points down the screen and ahead points
            // up, screen y growing downwards.
            if (glm::length(dir) < 1e-4f) dir = z < 0.0f ? Vec2(0.0f, 1.0f) : Vec2(0.0f, -1.0f);
            dir = glm::normalize(dir);
            const float angle = std::atan2(dir.y, dir.x);
            const float radius = window.y * 0.2f;
            // The arc is 0.9 radians long, about 52°, centred on the direction of the hit at a
            // fifth of the window's height from the centre.
            list->PathArcTo(centre, radius, angle - 0.45f, angle + 0.45f, 16);
            list->PathStroke(ToImColor(colour), 0, std::max(window.y * 0.012f, 4.0f));
            const ImVec2 tip(centre.x + dir.x * (radius + arrow * 1.6f),
                             centre.y + dir.y * (radius + arrow * 1.6f));
            // `side` is the direction turned by a quarter, so adding and subtracting it gives the
            // triangle's two base corners at any angle.
            const ImVec2 side(-dir.y * arrow, dir.x * arrow);
            const ImVec2 base(centre.x + dir.x * (radius + arrow * 0.3f),
                              centre.y + dir.y * (radius + arrow * 0.3f));
            list->AddTriangleFilled(tip, ImVec2(base.x + side.x, base.y + side.y),
                                    ImVec2(base.x - side.x, base.y - side.y), ToImColor(colour));
            ++marks_.hitMarks;
            continue;
        }
        Vec2 onScreen;
        float depth = 0.0f;
        // The margin counts as out of sight: a place that projects onto the outer strip of the
        // screen still gets its arrow. The z test rejects places behind the camera.
        if (view.Project(m->Place(), {window.x, window.y}, onScreen, depth) && z > 0.0f &&
            onScreen.x >= margin && onScreen.x <= window.x - margin && onScreen.y >= margin &&
            onScreen.y <= window.y - margin)
            continue;  // in sight: its own marker or label shows it
        // The way to turn: the place's direction across the screen (behind the camera too).
        Vec2 dir(x, -y);
        // With no sideways direction the arrow points down, which also keeps normalize away from a
        // zero vector.
        if (glm::length(dir) < 1e-4f) dir = Vec2(0.0f, 1.0f);
        dir = glm::normalize(dir);
        const float hx = centre.x - margin, hy = centre.y - margin;
        // Finds how far to go from the centre until the first side of the inner rectangle is met.
        // In a 1600×900 window the margin is 54, so hx is 746 and hy 396; the direction (0.8, 0.6)
        // gives 932.5 and 660, and the smaller puts the arrow 528 right and 396 below the centre.
        // The huge value stands for a side that is never reached and avoids dividing by zero.
        const float t = std::min(std::abs(dir.x) > 1e-6f ? hx / std::abs(dir.x) : 1e9f,
                                 std::abs(dir.y) > 1e-6f ? hy / std::abs(dir.y) : 1e9f);
        const ImVec2 at(centre.x + dir.x * t, centre.y + dir.y * t);
        const ImVec2 tip(at.x + dir.x * arrow, at.y + dir.y * arrow);
        const ImVec2 side(-dir.y * arrow * 0.8f, dir.x * arrow * 0.8f);
        const ImVec2 base(at.x - dir.x * arrow * 0.6f, at.y - dir.y * arrow * 0.6f);
        list->AddTriangleFilled(tip, ImVec2(base.x + side.x, base.y + side.y),
                                ImVec2(base.x - side.x, base.y - side.y), ToImColor(colour));
        list->AddTriangle(tip, ImVec2(base.x + side.x, base.y + side.y),
                          ImVec2(base.x - side.x, base.y - side.y),
                          ToImColor(Vec4(0.0f, 0.0f, 0.0f, 0.8f * colour.a)), 1.5f);
        // Both lists grow together, before the checks that may leave out the label, so the same
        // index in each belongs to the same arrow even when its text is empty or not drawn.
        marks_.edgeArrowPositions.push_back(at);
        marks_.edgeArrowLabels.push_back(m->label);
        if (m->label.empty()) continue;
        // The label on the screen's side of the arrow, inside the window whole.
        const float lineCount =
            1.0f + static_cast<float>(std::count(m->label.begin(), m->label.end(), '\n'));
        // The width is estimated, not measured: 8 characters at 20 pixels give 20 · 0.62 · 10 =
        // 124, two characters being added as padding. All lines count towards it, so a label of
        // several lines gets a wide box, up to 30% of the window.
        const float boxW =
            std::min(window.x * 0.3f, textPx * 0.62f * static_cast<float>(m->label.size() + 2));
        const float boxH = textPx * 1.25f * lineCount;
        // Moves the box's centre inwards from the arrow by the arrow's size plus half the box. For
        // an arrow pointing right, the box's right edge ends exactly one arrow size left of `at`.
        ImVec2 boxMin(at.x - dir.x * (arrow + boxW * 0.5f) - boxW * 0.5f,
                      at.y - dir.y * (arrow + boxH * 0.5f) - boxH * 0.5f);
        boxMin.x = std::clamp(boxMin.x, 2.0f, window.x - boxW - 2.0f);
        boxMin.y = std::clamp(boxMin.y, 2.0f, window.y - boxH - 2.0f);
        const ImVec2 boxMax(boxMin.x + boxW, boxMin.y + boxH);
        // Only the label gives way to kept text; its arrow has already been drawn and stays.
        if (CoversKeptText(boxMin, boxMax)) continue;
        list->AddRectFilled(boxMin, boxMax, ToImColor(Vec4(0.0f, 0.0f, 0.0f, 0.45f * colour.a)),
                            4.0f);
        UiTextStyle style;
        style.size = textPx;
        style.color = colour;
        style.alignment = TextAlignment::MiddleCenter;
        style.wrap = false;
        DrawUiText(list, FontFor(textPx), boxMin, boxMax, m->label, style);
    }
}

// Sets frame_ (where the canvas starts and how many pixels a unit takes) and reference_ (its size
// in units) for one root canvas. On false they may be only partly updated, so nothing may be drawn
// from them.
bool UiDrawer::PlaceCanvas(const Canvas& canvas, const CameraView& view, ImVec2 window) {
    frame_.window = window;
    if (canvas.renderMode != CanvasRenderMode::WorldSpace) {
        // Overlay and camera canvases cover the window's safe area: the reference canvas
        // stretched to it, text scaled by the smaller axis so it keeps its shape.
        reference_ = {std::max(canvas.referenceResolution.x, 1.0f),
                      std::max(canvas.referenceResolution.y, 1.0f)};
        ScreenMetrics screen = screen_;
        // The window size is replaced by ImGui's, so the placement comes out in the same
        // coordinates the draw lists use.
        screen.size = {window.x, window.y};
        const CanvasPlacement placement = PlaceScreenCanvas(screen, reference_);
        frame_.origin = ImVec2(placement.origin.x, placement.origin.y);
        frame_.scale = placement.scale;
        frame_.fontScale = placement.fontScale;
        return true;
    }
    // A world canvas is drawn facing the camera at its object's place: its rectangle's size in
    // canvas units, one unit being the object's scale in world units.
    const RectTransform* rt = canvas.gameObject().GetComponent<RectTransform>();
    // The floor of one unit per axis keeps `side` above zero for the divisions below. A canvas
    // without a RectTransform counts as 100×100.
    reference_ = rt ? glm::max(rt->sizeDelta, Vec2(1.0f)) : Vec2(100.0f);
    Vec2 centre;
    float depth = 0.0f;
    if (!view.valid ||
        !view.Project(canvas.transform().renderPosition(), {window.x, window.y}, centre, depth))
        return false;
    // Pixels that one world unit covers at the canvas's depth, from the same perspective rule as
    // the labels.
    const float pixelsPerUnit =
        window.y / (2.0f * depth * std::tan(glm::radians(view.fieldOfView) * 0.5f));
    const float side = std::max(reference_.x, reference_.y);
    // The fractions limit the canvas's longer side relative to the window's height. For a 200×100
    // canvas in a 1000-pixel-high window, a minimum of 0.1 gives a scale of 0.5, which makes the
    // longer side 100 pixels. The maximum is again kept at or above the minimum for std::clamp.
    const float minS = std::max(canvas.minScreenFraction, 0.0f) * window.y / side;
    const float maxS = std::max(canvas.maxScreenFraction * window.y / side, minS);
    const float s =
        std::clamp(std::abs(canvas.transform().lossyScale().x) * pixelsPerUnit, minS, maxS);
    // Under 2 pixels high there is nothing to read, so the canvas is left out altogether.
    if (s * reference_.y < 2.0f) return false;
    const ImVec2 half(reference_.x * s * 0.5f, reference_.y * s * 0.5f);
    // A world canvas that would overlap kept text is dropped whole for this frame, not moved or
    // clipped.
    if (CoversKeptText(ImVec2(centre.x - half.x, centre.y - half.y),
                       ImVec2(centre.x + half.x, centre.y + half.y)))
        return false;
    frame_.scale = {s, s};
    frame_.fontScale = s;
    // The projected point is the canvas's centre, while the origin is its top-left corner on
    // screen.
    frame_.origin = ImVec2(centre.x - reference_.x * s * 0.5f, centre.y - reference_.y * s * 0.5f);
    return true;
}

// Returns the last enabled modal panel in drawing order, or null. Later siblings and deeper
// children replace earlier finds, which matches what is painted on top. An inactive or dying
// object hides its whole subtree from the search.
GameObject* UiDrawer::FindModal(GameObject& object) {
    if (!object.activeSelf() || object.IsDestroying()) return nullptr;
    GameObject* found = nullptr;
    if (const Panel* p = object.GetComponent<Panel>(); p && p->modal && p->enabled())
        found = &object;
    for (Transform* child : object.transform().children()) {
        if (GameObject* inner = FindModal(child->gameObject())) found = inner;
    }
    return found;
}

// Draws one placed canvas: first the components on the canvas object itself, at the plain canvas
// size, then each child at its own UI scale. modal_ and canvasInteractive_ are set here for
// DrawElement to read further down the tree.
void UiDrawer::DrawCanvas(Canvas& canvas, bool interactive) {
    const Vec4 root{0.0f, 0.0f, reference_.x, reference_.y};
    GameObject& object = canvas.gameObject();
    // A shown modal panel takes the canvas's input; everything else is drawn inert.
    modal_ = FindModal(object);
    // Remembers what the canvas was allowed before the modal panel switched input off, because
    // DrawElement gives exactly that back to the panel's own subtree.
    canvasInteractive_ = interactive;
    if (modal_) interactive = false;
    DrawComponents(object, ToScreenMin(root), ToScreenMax(root), interactive);
    const bool scaled = canvas.renderMode != CanvasRenderMode::WorldSpace;
    // The player's scale is capped by the canvas's maximum, which itself is at least 0.1: a wish
    // for 1.5 on a canvas that allows 1.2 gives 1.2. World canvases ignore it and stay at 1.
    const float wanted = std::min(uiScale_, std::max(canvas.maxUiScale, 0.1f));
    const float scale = scaled ? CanvasUiScale(object, reference_, wanted) : 1.0f;
    const Frame unscaled = frame_;
    const Vec2 reference = reference_;
    for (Transform* child : object.transform().children()) {
        // Each element at the canvas's top grows about its anchor by the UI scale: laid out
        // on a canvas that much smaller, drawn that much larger.
        const Panel* panel = child->gameObject().GetComponent<Panel>();
        // A modal panel starts from the wanted scale, while its siblings start from the scale
        // worked out for the canvas as a whole.
        const float k = !scaled                 ? 1.0f
                        : panel && panel->modal ? UiScaleFor(child->gameObject(), reference, wanted)
                                                : UiScaleFor(child->gameObject(), reference, scale);
        // Dividing the reference and multiplying the scale by the same factor keeps the covered
        // pixels the same. At k = 1.25 a 2560×1080 canvas is laid out as 2048×864 with each unit
        // 1.25 times larger. Each child starts from the saved values, so factors do not pile up
        // from one to the next.
        reference_ = reference / k;
        frame_.scale = unscaled.scale * k;
        frame_.fontScale = unscaled.fontScale * k;
        DrawElement(child->gameObject(), {0.0f, 0.0f, reference_.x, reference_.y}, interactive);
    }
    // frame_ and reference_ are shared with the other drawing methods, so the canvas leaves them
    // as it found them.
    frame_ = unscaled;
    reference_ = reference;
}

// Gives the top-left pixel of a canvas rectangle (x, y, width, height, y upwards from the bottom).
// Screen y runs downwards, so the top comes from y + height: on a canvas 1080 high at scale 1, a
// rectangle with y 100 and height 50 starts at pixel 930 below the origin.
ImVec2 UiDrawer::ToScreenMin(Vec4 r) const {
    return {frame_.origin.x + r.x * frame_.scale.x,
            frame_.origin.y + (reference_.y - (r.y + r.w)) * frame_.scale.y};
}

// The bottom-right partner of ToScreenMin; it uses the rectangle's lower edge, which in the same
// example ends at pixel 980.
ImVec2 UiDrawer::ToScreenMax(Vec4 r) const {
    return {frame_.origin.x + (r.x + r.z) * frame_.scale.x,
            frame_.origin.y + (reference_.y - r.y) * frame_.scale.y};
}

// Draws an object and then its children, depth first, so children lie over their parent and later
// siblings over earlier ones. An object without a RectTransform takes its parent's rectangle.
// `interactive` passes down unchanged except at the modal panel.
void UiDrawer::DrawElement(GameObject& object, Vec4 parentRect, bool interactive) {
    if (!object.activeSelf() || object.IsDestroying()) return;
    const RectTransform* rt = object.GetComponent<RectTransform>();
    const Vec4 r = rt ? rt->RectIn(parentRect) : parentRect;
    // On reaching the modal panel, a dark sheet is laid over the whole window before the panel
    // itself. It dims what was drawn so far, and from here down the controls react again.
    if (&object == modal_) {
        interactive = canvasInteractive_;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), frame_.window,
                                                  ToImColor(Vec4(0.0f, 0.0f, 0.0f, 0.55f)));
    }
    DrawComponents(object, ToScreenMin(r), ToScreenMax(r), interactive);
    for (Transform* child : object.transform().children())
        DrawElement(child->gameObject(), r, interactive);
}

// Draws an object's components in their stored order, so a Text listed after an Image appears on
// it. Controls report input by placing an ImGui item over the same rectangle; without
// `interactive` they are drawn but place no such item.
void UiDrawer::DrawComponents(GameObject& object, ImVec2 min, ImVec2 max, bool interactive) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float w = max.x - min.x, h = max.y - min.y;
    // The corner radius is 12 canvas units, but at most 30% of the shorter side, so thin bars keep
    // a straight part.
    const float rounding = std::min(6.0f * frame_.fontScale * 2.0f, std::min(w, h) * 0.3f);
    // A button beside an Image or Panel leaves its face to that component and only adds a
    // highlight while the pointer is over it.
    const bool hasBackground = object.GetComponent<Image>() || object.GetComponent<Panel>();

    // This walks the object's live component list. Button presses and value changes are queued
    // through Later partly for that reason: a handler run here could add or remove components
    // under the loop.
    for (const auto& owned : object.components()) {
        Component* c = owned.get();
        if (c->IsDestroying() || !c->enabled()) continue;
        // The item names below, such as "##button", are the same for every control in the window.
        // The component's serial makes their ids distinct; without it ImGui would mix up their
        // hover and press states.
        ImGui::PushID(static_cast<int>(c->serial()));

        if (auto* panel = dynamic_cast<Panel*>(c)) {
            list->AddRectFilled(min, max, ToImColor(PaletteColour(palette_, panel->color)),
                                rounding);
        } else if (auto* image = dynamic_cast<Image*>(c)) {
            // An image not marked as filled counts as fully filled, so the plain case can share
            // the code for bars.
            const float fill = image->filled ? image->fillAmount() : 1.0f;
            const ImU32 col = ToImColor(PaletteColour(palette_, image->color));
            const bool round = image->sprite.find("circle") != std::string::npos ||
                               image->sprite.find("round") != std::string::npos;
            // The order of these cases matters. An empty fill draws nothing at all, and a built-in
            // picture ignores partial fills. A radial fill is tested before `round`, so a circle
            // sprite can still serve as a dial.
            if (fill <= 0.0f) {
            } else if (DrawBuiltInPicture(list, image->sprite, min, max, image->color, palette_)) {
            } else if (image->filled && image->fillMethod == FillMethod::Radial360) {
                const ImVec2 centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
                const float radius = std::min(w, h) * 0.5f;
                // Starts at twelve o'clock (-90°). Screen y grows downwards, so rising angles run
                // clockwise: a fill of 0.25 ends at three o'clock.
                const float start = -1.5707963f;
                list->PathLineTo(centre);
                list->PathArcTo(centre, radius, start, start + fill * 6.2831853f, 48);
                list->PathFillConvex(col);
            } else if (round) {
                list->AddCircleFilled(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f),
                                      std::min(w, h) * 0.5f, col, 32);
            } else if (image->filled && image->fillMethod == FillMethod::Vertical) {
                // Grows from the bottom upwards: a fill of 0.3 on a bar 100 pixels high covers its
                // lowest 30.
                list->AddRectFilled(ImVec2(min.x, max.y - h * fill), max, col);
            } else {
                // Any other fill grows from left to right, and a fill of 1 is the whole rectangle.
                list->AddRectFilled(min, ImVec2(min.x + w * fill, max.y), col);
            }
        } else if (auto* text = dynamic_cast<Text*>(c)) {
            UiTextStyle style;
            style.size = text->fontSize * frame_.fontScale;
            style.color = text->color;
            style.alignment = text->alignment;
            style.palette = palette_;
            style.maxLines = text->maxLines;
            DrawUiText(list, FontFor(style.size), min, max, text->text, style);
            // Reserves the text's whole rectangle, not just its letters, for the next frame's
            // labels, markers and world canvases. An empty text reserves nothing.
            if (text->keepClear && !text->text.empty()) keepClearNext_.push_back({min, max});
        } else if (auto* button = dynamic_cast<Button*>(c)) {
            const bool live = interactive && button->interactable;
            bool hovered = false, held = false;
            if (live) {
                // The invisible item gives the rectangle ImGui's press handling without any ImGui
                // look. Its size is at least one pixel because ImGui does not accept an item of
                // zero size.
                ImGui::SetCursorScreenPos(min);
                if (ImGui::InvisibleButton("##button",
                                           ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)))) {
                    Later<Button>(pending_, *button, [](Button& b) { b.Press(); });
                }
                hovered = ImGui::IsItemHovered();
                held = ImGui::IsItemActive();
            }
            if (!hasBackground) {
                // Pressed wins over hovered and hovered over selected, so a chosen button still
                // answers the pointer. Its accent edge shows the choice meanwhile.
                const Vec4 face = held               ? kControlPress
                                  : hovered          ? kControlHover
                                  : button->selected ? kControlChosen
                                                     : kControlFace;
                list->AddRectFilled(min, max, ToImColor(face, button->interactable ? 1.0f : 0.5f),
                                    rounding);
                // The chosen one of a row wears a bright, thick edge.
                list->AddRect(min, max,
                              ToImColor(button->selected ? kAccent : kControlEdge,
                                        button->interactable ? 1.0f : 0.4f),
                              rounding, 0,
                              std::max(1.0f, (button->selected ? 6.0f : 2.0f) * frame_.fontScale));
            } else if (hovered) {
                // The white veil gets weaker while the button is held, so a press reads as a
                // slight darkening of the hovered look.
                list->AddRectFilled(
                    min, max, ToImColor(Vec4(1.0f, 1.0f, 1.0f, held ? 0.05f : 0.12f)), rounding);
            }
            if (!button->label.empty()) {
                UiTextStyle style;
                // Half the button's height, but no more than 44 canvas units, so a tall button
                // does not get oversized lettering.
                style.size = std::min(h * 0.5f, 44.0f * frame_.fontScale);
                style.alignment = TextAlignment::MiddleCenter;
                style.color = Vec4(1.0f, 1.0f, 1.0f, button->interactable ? 1.0f : 0.5f);
                DrawUiText(list, FontFor(style.size), min, max, button->label, style);
            }
        } else if (auto* slider = dynamic_cast<Slider*>(c)) {
            const float t = std::clamp(slider->normalizedValue(), 0.0f, 1.0f);
            const float trackH = std::max(h * 0.3f, 2.0f);
            const float cy = (min.y + max.y) * 0.5f;
            const float knob = std::max(h * 0.42f, 3.0f);
            // The track is inset by the knob's radius so that the knob stays inside the rectangle
            // at both ends. For a slider 200 wide and 50 high the knob is 21, the track runs from
            // 21 to 179, and a value of 0.5 sits at 100.
            const float x0 = min.x + knob, x1 = max.x - knob;
            const float kx = x0 + (x1 - x0) * t;
            if (interactive && slider->interactable) {
                ImGui::SetCursorScreenPos(min);
                ImGui::InvisibleButton("##slider", ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
                // The item stays active while the mouse is held, so a drag goes on outside the
                // slider and is clamped to its ends. The x1 > x0 test avoids dividing by zero on a
                // slider too narrow to have a track.
                if (ImGui::IsItemActive() && x1 > x0) {
                    const float nt =
                        std::clamp((ImGui::GetIO().MousePos.x - x0) / (x1 - x0), 0.0f, 1.0f);
                    // Maps the pointer back to the slider's range: a quarter of the way along 0 to
                    // 10 gives 2.5. The knob above was placed from the old value and follows once
                    // the queued change has been applied.
                    const float v = slider->minValue + (slider->maxValue - slider->minValue) * nt;
                    Later<Slider>(pending_, *slider, [v](Slider& s) { s.SetValue(v); });
                }
            }
            list->AddRectFilled(ImVec2(x0, cy - trackH * 0.5f), ImVec2(x1, cy + trackH * 0.5f),
                                ToImColor(kTrack), trackH * 0.5f);
            list->AddRectFilled(ImVec2(x0, cy - trackH * 0.5f), ImVec2(kx, cy + trackH * 0.5f),
                                ToImColor(kAccent, slider->interactable ? 1.0f : 0.5f),
                                trackH * 0.5f);
            list->AddCircleFilled(ImVec2(kx, cy), knob, ToImColor(Vec4(0.9f, 0.97f, 1.0f, 1.0f)),
                                  24);
            list->AddCircle(ImVec2(kx, cy), knob, ToImColor(kAccent), 24,
                            std::max(1.0f, 2.0f * frame_.fontScale));
        } else if (auto* toggle = dynamic_cast<Toggle*>(c)) {
            // The box takes 80% of the shorter side and is centred vertically at the left. The
            // clickable item covers the whole rectangle, label included.
            const float box = std::min(h, w) * 0.8f;
            const ImVec2 b0{min.x, (min.y + max.y - box) * 0.5f},
                b1{min.x + box, (min.y + max.y + box) * 0.5f};
            if (interactive && toggle->interactable) {
                ImGui::SetCursorScreenPos(min);
                if (ImGui::InvisibleButton("##toggle",
                                           ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)))) {
                    // Reads the state when the change is applied, not when it is queued, so it
                    // flips whatever the toggle holds at that moment.
                    Later<Toggle>(pending_, *toggle, [](Toggle& t) { t.SetIsOn(!t.isOn()); });
                }
            }
            list->AddRectFilled(b0, b1, ToImColor(kFieldFace), box * 0.2f);
            list->AddRect(b0, b1, ToImColor(kControlEdge), box * 0.2f, 0,
                          std::max(1.0f, 2.0f * frame_.fontScale));
            if (toggle->isOn()) {
                const float p = box * 0.22f;
                list->AddRectFilled(ImVec2(b0.x + p, b0.y + p), ImVec2(b1.x - p, b1.y - p),
                                    ToImColor(kAccent), box * 0.12f);
            }
            if (!toggle->label.empty()) {
                UiTextStyle style;
                style.size = std::min(h * 0.6f, 40.0f * frame_.fontScale);
                style.alignment = TextAlignment::MiddleLeft;
                DrawUiText(list, FontFor(style.size), ImVec2(b1.x + box * 0.4f, min.y), max,
                           toggle->label, style);
            }
        } else if (auto* dropdown = dynamic_cast<Dropdown*>(c)) {
            const float size = std::min(h * 0.5f, 40.0f * frame_.fontScale);
            list->AddRectFilled(min, max, ToImColor(kControlFace), rounding);
            list->AddRect(min, max, ToImColor(kControlEdge), rounding, 0,
                          std::max(1.0f, 2.0f * frame_.fontScale));
            // With no options the dropdown shows an empty text, and value() is not used as an
            // index.
            const std::string current =
                dropdown->options.empty()
                    ? std::string()
                    : dropdown->options[static_cast<std::size_t>(dropdown->value())];
            UiTextStyle style;
            style.size = size;
            style.alignment = TextAlignment::MiddleLeft;
            // The text's box ends 1.5 text sizes before the right edge, which leaves room for the
            // arrow centred 0.9 sizes from it.
            DrawUiText(list, FontFor(size), ImVec2(min.x + size * 0.5f, min.y),
                       ImVec2(max.x - size * 1.5f, max.y), current, style);
            const float ax = max.x - size * 0.9f, ay = (min.y + max.y) * 0.5f, as = size * 0.3f;
            list->AddTriangleFilled(ImVec2(ax - as, ay - as * 0.5f),
                                    ImVec2(ax + as, ay - as * 0.5f), ImVec2(ax, ay + as * 0.6f),
                                    ToImColor(Vec4(0.9f, 0.95f, 1.0f, 1.0f)));
            if (interactive && dropdown->interactable && !dropdown->options.empty()) {
                ImGui::SetCursorScreenPos(min);
                if (ImGui::InvisibleButton("##dropdown",
                                           ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)))) {
                    ImGui::OpenPopup("##options");
                }
                // Placement and size apply to the next window begun. They are set even while the
                // popup is closed; BeginPopup then discards them, so they do not leak into another
                // window.
                ImGui::SetNextWindowPos(ImVec2(min.x, max.y));
                // Minimum and maximum width are equal, so the list is exactly as wide as the
                // control, and its height may grow to that of the window.
                ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, frame_.window.y));
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(size * 0.3f, size * 0.3f));
                if (ImGui::BeginPopup("##options")) {
                    // The popup is an ImGui window of its own, so the font scale set here does not
                    // touch the canvas window.
                    UseFontSize(size);
                    for (std::size_t i = 0; i < dropdown->options.size(); ++i) {
                        // Options are told apart by index, so two with the same text can both be
                        // picked.
                        ImGui::PushID(static_cast<int>(i));
                        const bool selected = static_cast<int>(i) == dropdown->value();
                        if (ImGui::Selectable(dropdown->options[i].c_str(), selected)) {
                            const int v = static_cast<int>(i);
                            Later<Dropdown>(pending_, *dropdown,
                                            [v](Dropdown& d) { d.SetValue(v); });
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndPopup();
                }
                ImGui::PopStyleVar();
            }
        } else if (auto* field = dynamic_cast<InputField*>(c); field && field->gameEdited) {
            // The game edits this field from the frame's typed text; a click asks for focus.
            const float size = std::min(h * 0.55f, 40.0f * frame_.fontScale);
            const bool focused = field->isFocused();
            list->AddRectFilled(min, max, ToImColor(kFieldFace), rounding);
            // A field that already has the focus places no item, as there is nothing left for a
            // click to ask for.
            if (interactive && field->interactable && !focused) {
                ImGui::SetCursorScreenPos(min);
                if (ImGui::InvisibleButton("##field", ImVec2(std::max(w, 1.0f), std::max(h, 1.0f))))
                    Later<InputField>(pending_, *field,
                                      [](InputField& f) { f.ActivateInputField(); });
            }
            list->AddRect(min, max, ToImColor(focused ? kAccent : kControlEdge), rounding, 0,
                          std::max(1.0f, 2.0f * frame_.fontScale));
            UiTextStyle style;
            style.size = size;
            style.alignment = TextAlignment::MiddleLeft;
            style.wrap = false;
            style.shadow = false;
            const ImVec2 textMin{min.x + size * 0.4f, min.y};
            if (field->text().empty() && !focused) {
                style.color = Vec4(0.6f, 0.65f, 0.75f, 0.7f);
                DrawUiText(list, FontFor(size), textMin, max, field->placeholder, style);
            } else {
                // Shown as typed: markup in it is not applied while it is being written.
                std::string shown = field->displayText();
                // Replaces each '<' with the similar-looking ‹ so that no tag can form. That
                // character takes three bytes in UTF-8, hence the search resumes at + 3.
                for (std::size_t at = shown.find('<'); at != std::string::npos;
                     at = shown.find('<', at + 3))
                    shown.replace(at, 1, "\u2039");
                // The caret blinks: it shows during the first 0.6 of each second.
                if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.6) shown += "|";
                DrawUiText(list, FontFor(size), textMin, max, shown, style);
            }
        } else if (auto* field = dynamic_cast<InputField*>(c)) {
            const float size = std::min(h * 0.55f, 40.0f * frame_.fontScale);
            const bool password = field->contentType == InputContentType::Password;
            list->AddRectFilled(min, max, ToImColor(kFieldFace), rounding);
            bool active = false;
            if (interactive && field->interactable) {
                // ImGui edits a copy. The changed text reaches the field through the queue, and
                // the lambda holds its own copy because `buffer` ends with this block.
                std::string buffer = field->text();
                ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll;
                if (field->contentType == InputContentType::IntegerNumber)
                    flags |= ImGuiInputTextFlags_CharsDecimal;
                // Masked, with ImGui's own caret, selection and paste.
                if (password) flags |= ImGuiInputTextFlags_Password;
                // The field's face was drawn above, so ImGui's own frame is clear at rest and adds
                // only a faint veil when hovered or active.
                ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
                ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(1, 1, 1, 0.04f));
                ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(1, 1, 1, 0.06f));
                // The vertical padding centres the line and makes ImGui's frame fill the
                // rectangle: a height of 60 with text of 30 gives 15 above and below. It stops at
                // zero when the text is taller than the field.
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                    ImVec2(size * 0.4f, std::max(0.0f, (h - size) * 0.5f)));
                UseFontSize(size);
                ImGui::SetCursorScreenPos(min);
                ImGui::PushItemWidth(w);
                // The focus call applies to the next item, so nothing may come between it and
                // InputText. Consuming the request here makes it count once.
                if (field->ConsumeFocusRequest()) ImGui::SetKeyboardFocusHere();
                if (ImGui::InputText("##field", &buffer, flags)) {
                    Later<InputField>(pending_, *field,
                                      [buffer](InputField& f) { f.SetText(buffer); });
                }
                // The IsItem queries refer to the last item submitted, so they must follow
                // InputText directly. The focus flag is set at once, not queued.
                active = ImGui::IsItemActive();
                field->SetFocused(active);
                // Queued after any text change of the same frame, so listeners see the final text.
                // It also fires when the field is left without an edit.
                if (ImGui::IsItemDeactivated()) {
                    Later<InputField>(pending_, *field,
                                      [](InputField& f) { f.onEndEdit.Invoke(f.text()); });
                }
                ImGui::PopItemWidth();
                ImGui::PopStyleVar();
                ImGui::PopStyleColor(3);
                // Other controls share this window, so the font scale goes back to 1 before the
                // next one is drawn.
                UseFontSize(fontBaseSize_);
            }
            list->AddRect(min, max, ToImColor(active ? kAccent : kControlEdge), rounding, 0,
                          std::max(1.0f, 2.0f * frame_.fontScale));
            UiTextStyle style;
            style.size = size;
            style.alignment = TextAlignment::MiddleLeft;
            style.wrap = false;
            style.shadow = false;
            const ImVec2 textMin{min.x + size * 0.4f, min.y};
            // An interactive field has its text drawn by InputText, so it is drawn here only when
            // that item was not placed; doing both would print the text twice.
            const bool showOwn = !interactive || !field->interactable;
            if (field->text().empty() && !active) {
                style.color = Vec4(0.6f, 0.65f, 0.75f, 0.7f);
                DrawUiText(list, FontFor(size), textMin, max, field->placeholder, style);
            } else if (showOwn) {
                DrawUiText(list, FontFor(size), textMin, max, field->displayText(), style);
            }
        }
        // Comes after the component's own drawing, so the frame lies on top of it, and applies to
        // any component the navigator reports as focused.
        if (navigator_ && navigator_->ShowsFocusOn(*c)) {
            // The controller's focus: a bright frame just outside the control.
            const float pad = std::max(2.0f, 6.0f * frame_.fontScale);
            list->AddRect(ImVec2(min.x - pad, min.y - pad), ImVec2(max.x + pad, max.y + pad),
                          ToImColor(Vec4(1.0f, 0.95f, 0.3f, 1.0f)), rounding + pad, 0,
                          std::max(2.0f, 5.0f * frame_.fontScale));
        }
        // Closes the PushID above. Skipped components leave the loop before that push, so a new
        // early exit placed after it would have to pop the id too.
        ImGui::PopID();
    }
}

}  // namespace orv
