/*
 * Builds the login scene in code: camera and ship line-up, the log-in and registration pages, the
 * settings menu and the intro film. Small helpers place one widget each and return it, and
 * BuildLoginScene stores the results in the LoginManager, which carries out what the buttons ask
 * for. The manager is created before the widgets, because their listeners hold a handle to it. The
 * film has its own canvas, and the IntroCinematic on the camera shares that canvas object and its
 * player with the manager.
 */
#include "content/login/LoginScene.hpp"

#include <functional>
#include <string>

#include "content/ScreenBehaviours.hpp"
#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/login/IntroCinematic.hpp"
#include "content/ui/SettingsMenuBuilder.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "engine/video/VideoPlayer.hpp"
#include "game/account/LoginManager.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/audio/SoundManager.hpp"

namespace orv {

namespace {
// Becomes the video player's length, and so the time the captions divide between them: three
// captions over 9 seconds get 3 seconds each.
constexpr float kIntroSeconds = 9.0f;
const Vec4 kPageColor{0.03f, 0.05f, 0.10f, 0.82f};
const Vec4 kLabelColor{0.75f, 0.85f, 1.0f, 1.0f};

// The three ship types at rising levels, and a monster with its glow, for the film and the
// resting view behind the pages.
void BuildLineUp(Scene& scene) {
    // Indexed by ship type, while the loop's bound is kShipTypeCount, so this array needs at least
    // that many entries. A new ship type means a new level here.
    const float levels[3] = {20, 60, 100};
    for (int type = 0; type < kShipTypeCount; ++type) {
        const ShipLook look = ShipLook::For({static_cast<float>(type), levels[type]});
        GameObject& ship = scene.CreateObject("LineUp " + look.mesh);
        // Types 0, 1 and 2 stand at x = -9, 0 and 9, and the next line turns them to 150, 180 and
        // 210 degrees, so the row is centred and its two ends are angled in opposite ways.
        ship.transform().SetPosition({-9.0f + 9.0f * static_cast<float>(type), -3.0f, 18.0f});
        ship.transform().SetEulerAngles({12.0f, 150.0f + 30.0f * static_cast<float>(type), 0.0f});
        ship.AddComponent<MeshRenderer>(look.mesh, look.hullColor).scale = Vec3(look.scale);
        ship.AddComponent<Spin>().degreesPerSecond = {0.0f, 10.0f, 0.0f};
    }
    GameObject& rock = scene.CreateObject("LineUp monster");
    // Well behind the ships, at depth 44 against their 18, and up to the right, so it doesn't
    // cover the row.
    rock.transform().SetPosition({18.0f, 7.0f, 44.0f});
    rock.AddComponent<MeshRenderer>(std::string(Meshes::kStoneMonster),
                                    Vec4(0.8f, 0.75f, 0.7f, 1.0f))
        .scale = Vec3(2.5f);
    rock.AddComponent<Spin>().degreesPerSecond = {4.0f, 9.0f, 0.0f};
    auto& fx = rock.AddComponent<ParticleEffect>();
    // Looping and starting on awake keep the glow running with no other code here having to start
    // it.
    fx.loop = true;
    fx.playOnAwake = true;
    fx.emissionRate = 25.0f;
    fx.startLifetime = 2.5f;
    fx.startSpeed = 2.0f;
    fx.startSize = 1.2f;
    fx.startColor = {1.0f, 0.45f, 0.2f, 1.0f};
}

// Fields, toggles and buttons are 130 reference pixels tall: 48 dp, a fingertip, on a phone
// 1080 pixels high.
constexpr float kRow = 130.0f;
// One row plus a gap of 12. Changing kRow without this makes rows overlap or drift apart.
constexpr float kRowStep = 142.0f;

// Anchored to the page's top left corner, so `at` has a negative y to go down. The width of 300
// ends 20 short of the field, which starts 320 to the right of `at`.
Text& Label(Scene& scene, GameObject& page, const std::string& name, Vec2 at,
            const std::string& text) {
    Text& t = ui::MakeText(scene, name, page, {{0, 1}, at, {300, kRow}, {0, 1}}, text, 38);
    t.alignment = TextAlignment::MiddleLeft;
    t.color = kLabelColor;
    return t;
}

// Field and note widths decide how wide a form row is: the field covers 320 to 880 from the row's
// start and the note 890 to 1190. On the registration page the first column thus runs from 60 to
// 1250, exactly where the second begins, so widening either one makes the columns collide.
constexpr float kFieldWidth = 560.0f;
constexpr float kNoteWidth = 300.0f;

// Takes the same `at` as the row's label and adds the offset itself, so a caller passes one
// position for label, field and note.
InputField& Field(Scene& scene, GameObject& page, const std::string& name, Vec2 at,
                  const std::string& placeholder, InputContentType type, int limit) {
    InputField& f =
        ui::MakeRect(scene, name, page, {{0, 1}, at + Vec2(320, 0), {kFieldWidth, kRow}, {0, 1}})
            .AddComponent<InputField>();
    f.placeholder = placeholder;
    f.contentType = type;
    f.characterLimit = limit;
    return f;
}

// Where a refusal about the field in the row at `at` is shown: right of the field.
Handle<Text> Note(Scene& scene, GameObject& page, const std::string& name, Vec2 at) {
    // Starts with empty text, so nothing shows beside the field until a message is written into
    // it.
    Text& t =
        ui::MakeText(scene, name, page,
                     {{0, 1}, at + Vec2(330 + kFieldWidth, 0), {kNoteWidth, kRow}, {0, 1}}, "", 28);
    t.alignment = TextAlignment::MiddleLeft;
    t.color = Vec4(1.0f, 0.45f, 0.4f, 1.0f);
    return t;
}

// Anchored to the page's bottom left corner, unlike the form rows: here a larger y moves the
// button up.
Button& PageButton(Scene& scene, GameObject& page, const std::string& name, Vec2 at, float width,
                   const std::string& label, std::function<void()> action) {
    Button& b = ui::MakeButton(scene, name, page, {{0, 0}, at, {width, kRow}, {0, 0}}, label);
    b.onClick.AddListener(std::move(action));
    return b;
}

// Returns the panel's object, which serves both as parent for the page's widgets and as the page
// handle kept by the manager.
GameObject& Page(Scene& scene, GameObject& canvas, const std::string& name, Vec2 size,
                 const std::string& heading) {
    Panel& panel =
        ui::MakePanel(scene, name, canvas, {{0.5f, 0.5f}, {0, -5}, size, {0.5f, 0.5f}}, kPageColor);
    Text& h = ui::MakeText(scene, name + "Heading", panel.gameObject(),
                           {{0.5f, 1}, {0, -16}, {1000, 64}, {0.5f, 1}}, heading, 48);
    h.alignment = TextAlignment::MiddleCenter;
    return panel.gameObject();
}

}  // namespace

void BuildLoginScene(Scene& scene) {
    // Full master volume on a first run, before the menu loads it.
    SoundManager& sound = scene.CreateObject("SoundManager").AddComponent<SoundManager>();

    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    BuildLineUp(scene);

    GameObject& managerObj = scene.CreateObject("LoginManager");
    LoginManager& manager = managerObj.AddComponent<LoginManager>();
    // Listeners capture this handle by value instead of a reference, and test Get() before use, so
    // a click that comes after the manager is gone does nothing.
    Handle<LoginManager> self(manager);
    // Turns a LoginManager method without arguments into a listener. The inner lambda copies the
    // handle and the method pointer, so it stays valid after this function returns.
    auto call = [self](void (LoginManager::*op)()) {
        return [self, op] {
            if (LoginManager* m = self.Get()) (m->*op)();
        };
    };
    manager.audioSource = managerObj.AddComponent<AudioSource>();

    // The screen's canvas: title, pages, status and version lines, settings.
    GameObject& canvas = ui::MakeCanvas(scene, "Canvas", nullptr);
    Text& title = ui::MakeText(scene, "Title", canvas,
                               {{0.5f, 1}, {0, -12}, {1600, 100}, {0.5f, 1}}, "ORVANE", 88);
    title.alignment = TextAlignment::MiddleCenter;

    // The log-in page: two fields, the toggle, and two rows of buttons.
    GameObject& login = Page(scene, canvas, "LoginPage", {1300, 820}, "Log in");
    // Rows start at y = -90 and go down by 142: -90, -232, -374.
    const Vec2 first{60, -90};
    const Vec2 step{0, -kRowStep};
    // Returns a reference to the slot for that field, so the result of Note can be assigned
    // straight into it.
    auto note = [](FieldNotes& notes, AccountField field) -> Handle<Text>& {
        return notes.notes[static_cast<std::size_t>(field)];
    };
    Label(scene, login, "EmailLabel", first, "E-mail");
    manager.emailInput =
        Field(scene, login, "Email", first, "you@example.org", InputContentType::EmailAddress, 254);
    note(manager.loginNotes, AccountField::Email) = Note(scene, login, "EmailNote", first);
    Label(scene, login, "PasswordLabel", first + step, "Password");
    manager.passwordInput =
        Field(scene, login, "Password", first + step, "password", InputContentType::Password, 128);
    note(manager.loginNotes, AccountField::Password) =
        Note(scene, login, "PasswordNote", first + step);
    Toggle& remember =
        ui::MakeRect(scene, "RememberMe", login,
                     {{0, 1}, first + 2.0f * step + Vec2(320, 0), {640, kRow}, {0, 1}})
            .AddComponent<Toggle>();
    remember.label = "Remember me";
    // The new value is ignored: SaveCredentials runs when the toggle is switched on and when it is
    // switched off.
    remember.onValueChanged.AddListener([self](bool) {
        if (LoginManager* m = self.Get()) m->SaveCredentials();
    });
    manager.saveCredentialsToggle = remember;
    // The upper button row sits at y = 172 and ends at 302. The toggle's row ends 504 below the
    // top of the 820 page, which is 316 above its bottom, so only 14 units are free between them.
    PageButton(scene, login, "LoginButton", {60, 30 + kRowStep}, 1180, "Log in",
               call(&LoginManager::OnLoginButtonClick));
    PageButton(scene, login, "GoToRegister", {60, 30}, 580, "Create an account",
               call(&LoginManager::GoToRegisty));
    PageButton(scene, login, "Guest", {660, 30}, 580, "Play as guest",
               call(&LoginManager::LoginAsGuest));
    manager.loginPage = login;

    // The registration page: five fields in two columns, then its two buttons.
    GameObject& reg = Page(scene, canvas, "RegistrationPage", {2440, 760}, "Create an account");
    // Same y as `first`, so both columns can use the same `step` and their rows line up.
    const Vec2 second{1250, -90};
    Label(scene, reg, "REmailLabel", first, "E-mail");
    // The limits of 254 and 128 match those on the log-in page. If they differed, an e-mail or
    // password accepted here might not fit in the fields there.
    manager.RemailInput =
        Field(scene, reg, "REmail", first, "you@example.org", InputContentType::EmailAddress, 254);
    note(manager.registerNotes, AccountField::Email) = Note(scene, reg, "REmailNote", first);
    Label(scene, reg, "RPasswordLabel", first + step, "Password");
    manager.RpasswordInput =
        Field(scene, reg, "RPassword", first + step, "password", InputContentType::Password, 128);
    note(manager.registerNotes, AccountField::Password) =
        Note(scene, reg, "RPasswordNote", first + step);
    Label(scene, reg, "ConfirmLabel", first + 2.0f * step, "Confirm");
    manager.confirmpasswordInput = Field(scene, reg, "ConfirmPassword", first + 2.0f * step,
                                         "password again", InputContentType::Password, 128);
    note(manager.registerNotes, AccountField::ConfirmPassword) =
        Note(scene, reg, "ConfirmNote", first + 2.0f * step);
    Label(scene, reg, "NameLabel", second, "Pilot name");
    manager.playerNameInput = Field(scene, reg, "PlayerName", second, "shown to other pilots",
                                    InputContentType::Standard, 32);
    note(manager.registerNotes, AccountField::PlayerName) =
        Note(scene, reg, "PlayerNameNote", second);
    Label(scene, reg, "BirthLabel", second + step, "Date of birth");
    // Ten characters is exactly the length of YYYY-MM-DD.
    manager.dateOfBirthInput = Field(scene, reg, "DateOfBirth", second + step,
                                     "YYYY-MM-DD (optional)", InputContentType::Standard, 10);
    note(manager.registerNotes, AccountField::DateOfBirth) =
        Note(scene, reg, "DateOfBirthNote", second + step);
    // Shown only while a guest's progress waits on this device to go into an account.
    Toggle& keep = ui::MakeRect(scene, "KeepGuestProgress", reg,
                                {{0, 1}, second + 2.0f * step, {960, kRow}, {0, 1}})
                       .AddComponent<Toggle>();
    // Keeping the progress is the preset choice, set without raising a change event.
    keep.SetIsOnWithoutNotify(true);
    keep.label = "Keep the guest progress";
    manager.keepGuestToggle = keep;
    // The y works out as -90 - 426 - 12 = -528, so the line ends at -588. The buttons' top edge is
    // at -600 on this 760 page, which leaves 12 units.
    Text& kept =
        ui::MakeText(scene, "KeptGuestProgress", reg,
                     {{0, 1}, {60, first.y + 3.0f * step.y - 12.0f}, {2320, 60}, {0, 1}}, "", 34);
    kept.alignment = TextAlignment::MiddleLeft;
    kept.color = Vec4(1.0f, 0.85f, 0.35f, 1.0f);
    manager.keepGuestText = kept;
    PageButton(scene, reg, "RegisterButton", {1250, 30}, 1130, "Register",
               call(&LoginManager::OnRegistyButtonClick));
    PageButton(scene, reg, "GoToLogin", {60, 30}, 1130, "Back to log in",
               call(&LoginManager::GoToLogin));
    manager.registyPage = reg;

    // A child of the canvas and not of a page, so both pages share this one line.
    Text& message =
        ui::MakeText(scene, "Message", canvas, {{0.5f, 0}, {0, 14}, {1800, 80}, {0.5f, 0}}, "", 42);
    message.alignment = TextAlignment::MiddleCenter;
    message.color = Vec4(1.0f, 0.92f, 0.55f, 1.0f);
    manager.messageText = message;
    Text& version =
        ui::MakeText(scene, "Version", canvas, {{0, 0}, {40, 20}, {600, 50}, {0, 0}}, "", 28);
    version.alignment = TextAlignment::LowerLeft;
    version.color = Vec4(0.7f, 0.75f, 0.85f, 0.9f);
    manager.versionText = version;
    ui::MakeButton(scene, "SettingsButton", canvas, {{1, 1}, {-30, -20}, {260, kRow}, {1, 1}},
                   "Settings")
        .onClick.AddListener(call(&LoginManager::gotoESC));
    ui::MakeButton(scene, "About", canvas, {{1, 0}, {-30, 20}, {220, kRow}, {1, 0}}, "About")
        .onClick.AddListener(call(&LoginManager::ChangeScene));

    SettingsMenuOptions menuOptions;
    // Needs its own lambda because `call` binds a single method: the settings are left first, then
    // the registration page is opened.
    menuOptions.pageActions.push_back({"CreateAccount", "New account", [self] {
                                           if (LoginManager* m = self.Get()) {
                                               m->backfromESC();
                                               m->GoToRegisty();
                                           }
                                       }});
    SettingsMenu& menu = BuildSettingsMenu(scene, canvas, menuOptions, &managerObj);
    manager.menu = menu;
    manager.ESC = menu.ESC;
    manager.BGmusic = menu.BGmusic;
    // Set only now because the slider doesn't exist until the menu is built, while the
    // SoundManager was created at the very start.
    sound.volumSlider = menu.volumSlider;

    // The intro film: letterbox bars, title and captions over the camera's flight, drawn
    // on a canvas of its own above the screen's.
    GameObject& video = ui::MakeCanvas(scene, "IntroVideo", nullptr);
    video.GetComponent<Canvas>()->sortingOrder = 10;
    VideoPlayer& player = video.AddComponent<VideoPlayer>();
    player.length = kIntroSeconds;
    // Reaching the end of the film runs the same method as the Skip button below.
    player.loopPointReached.AddListener(call(&LoginManager::RemoveVideo));
    const Vec4 bar{0.0f, 0.0f, 0.0f, 1.0f};
    ui::MakePanel(scene, "TopBar", video, {{0.5f, 1}, {0, 0}, {2560, 130}, {0.5f, 1}}, bar);
    ui::MakePanel(scene, "BottomBar", video, {{0.5f, 0}, {0, 0}, {2560, 130}, {0.5f, 0}}, bar);
    Text& filmTitle =
        ui::MakeText(scene, "FilmTitle", video, {{0.5f, 0.5f}, {0, 260}, {2000, 160}, {0.5f, 0.5f}},
                     "ORVANE", 140);
    filmTitle.alignment = TextAlignment::MiddleCenter;
    // Sits on the camera and not on the video object, since it still has work once that object is
    // gone: settling the camera and bringing up the login canvas.
    IntroCinematic& film = cam.AddComponent<IntroCinematic>();
    // The number of lines sets each caption's share of the film, so adding one shortens the
    // others: four would get 2.25 seconds each.
    const char* lines[] = {"Three ship types. Six levels each.",
                           "One shared battle space. Monsters that fight back.",
                           "Collect coins. Upgrade. Fly again."};
    int i = 0;
    for (const char* line : lines) {
        Text& caption = ui::MakeText(scene, "Caption" + std::to_string(i++), video,
                                     {{0.5f, 0}, {0, 170}, {2200, 70}, {0.5f, 0}}, line, 44);
        caption.alignment = TextAlignment::MiddleCenter;
        // The captions all occupy the same place, so they start fully transparent. Otherwise they
        // would be drawn over each other until the film first sets their fade.
        caption.color.w = 0.0f;
        film.captions.emplace_back(caption);
    }
    // Its right edge is 360 from the screen's edge, clear of the Skip button, which covers 30 to
    // 270.
    Text& hint = ui::MakeText(scene, "SkipHint", video, {{1, 0}, {-360, 40}, {900, 50}, {1, 0}},
                              "Escape or Return: skip", 28);
    hint.alignment = TextAlignment::MiddleCenter;
    hint.color = Vec4(0.7f, 0.75f, 0.85f, 0.9f);
    ui::MakeButton(scene, "Skip", video, {{1, 0}, {-30, 20}, {240, kRow}, {1, 0}}, "Skip")
        .onClick.AddListener(call(&LoginManager::RemoveVideo));
    film.player = player;
    film.video = video;
    film.screenCanvas = canvas;
    film.cameraRig = cam.transform();
    film.title = filmTitle;
    // The same object and player the film was given, so when the manager removes the video, the
    // film sees it and moves on to the resting view.
    manager.video = video;
    manager.videoPlayer = player;
}

}  // namespace orv
