/*
 * Builds a hidden registration page under the given canvas, and the GuestRegistration component
 * that runs it on a separate object at the scene root. Label, Field and Note each place one cell
 * of a row from the same origin, so one vector positions the whole row. The input fields, the
 * notes and the two changing text lines are stored in the component, and the two buttons call it
 * through a Handle.
 */
#include "content/ui/GuestRegistrationBuilder.hpp"

#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/GuestRegistration.hpp"

namespace orv {

namespace {
// Fields and buttons 130 reference pixels tall: 48 dp, a fingertip, on a 1080-pixel phone.
constexpr float kRow = 130.0f;
// Leaves 12 pixels between rows.
constexpr float kRowStep = 142.0f;
const Vec4 kLabelColor{0.75f, 0.85f, 1.0f, 1.0f};

void Label(Scene& scene, GameObject& page, const std::string& name, Vec2 at,
           const std::string& text) {
    Text& t = ui::MakeText(scene, name, page, {{0, 1}, at, {300, kRow}, {0, 1}}, text, 38);
    t.alignment = TextAlignment::MiddleLeft;
    t.color = kLabelColor;
}

// These widths tie the two columns together. In the column at x 60 a field covers 380 to 940 and
// its note 950 to 1250, exactly where the second column begins; there the note runs from 2140 to
// 2440, the page's right edge. Widening either constant makes the columns overlap and pushes the
// last note off the page.
constexpr float kFieldWidth = 560.0f;
constexpr float kNoteWidth = 300.0f;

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
void Note(Scene& scene, GameObject& page, const std::string& name, Vec2 at, FieldNotes& notes,
          AccountField field) {
    Text& t =
        ui::MakeText(scene, name, page,
                     {{0, 1}, at + Vec2(330 + kFieldWidth, 0), {kNoteWidth, kRow}, {0, 1}}, "", 28);
    t.alignment = TextAlignment::MiddleLeft;
    t.color = Vec4(1.0f, 0.45f, 0.4f, 1.0f);
    // The field's enum value picks the slot, so notes can be made in any order, but a second note
    // for the same field would replace the first.
    notes.notes[static_cast<std::size_t>(field)] = t;
}
}  // namespace

GuestRegistration& BuildGuestRegistration(Scene& scene, GameObject& canvas) {
    GameObject& holder = scene.CreateObject("GuestRegistration");
    GuestRegistration& reg = holder.AddComponent<GuestRegistration>();
    reg.audioSource = holder.AddComponent<AudioSource>();
    Handle<GuestRegistration> self(reg);

    Panel& panel = ui::MakePanel(scene, "GuestRegistrationPage", canvas,
                                 {{0.5f, 0.5f}, {0, 0}, {2440, 860}, {0.5f, 0.5f}},
                                 Vec4(0.03f, 0.05f, 0.10f, 0.96f));
    panel.modal = true;
    GameObject& page = panel.gameObject();
    Text& heading =
        ui::MakeText(scene, "GuestRegistrationHeading", page,
                     {{0.5f, 1}, {0, -16}, {1400, 64}, {0.5f, 1}}, "Create an account", 48);
    heading.alignment = TextAlignment::MiddleCenter;
    Text& kept = ui::MakeText(scene, "GuestKept", page,
                              {{0.5f, 1}, {0, -88}, {2320, 60}, {0.5f, 1}}, "", 36);
    kept.alignment = TextAlignment::MiddleCenter;
    kept.color = Vec4(1.0f, 0.85f, 0.35f, 1.0f);
    reg.keptText = kept;

    // Origins of the two columns and the offset of one row. The third row, first + 2 * step,
    // starts at (60, -454) and ends at -584, 40 above the status line's top at -624.
    const Vec2 first{60, -170};
    const Vec2 second{1250, -170};
    const Vec2 step{0, -kRowStep};
    Label(scene, page, "GuestEmailLabel", first, "E-mail");
    reg.RemailInput = Field(scene, page, "GuestEmail", first, "you@example.org",
                            InputContentType::EmailAddress, 254);
    Note(scene, page, "GuestEmailNote", first, reg.notes, AccountField::Email);
    Label(scene, page, "GuestPasswordLabel", first + step, "Password");
    reg.RpasswordInput = Field(scene, page, "GuestPassword", first + step, "password",
                               InputContentType::Password, 128);
    Note(scene, page, "GuestPasswordNote", first + step, reg.notes, AccountField::Password);
    Label(scene, page, "GuestConfirmLabel", first + 2.0f * step, "Confirm");
    // Has the same limit as the password above it: a shorter one would cut off the repeat of a
    // long password, and the two could not match.
    reg.confirmpasswordInput = Field(scene, page, "GuestConfirmPassword", first + 2.0f * step,
                                     "password again", InputContentType::Password, 128);
    Note(scene, page, "GuestConfirmNote", first + 2.0f * step, reg.notes,
         AccountField::ConfirmPassword);
    Label(scene, page, "GuestNameLabel", second, "Pilot name");
    reg.playerNameInput = Field(scene, page, "GuestPlayerName", second, "shown to other pilots",
                                InputContentType::Standard, 32);
    Note(scene, page, "GuestPlayerNameNote", second, reg.notes, AccountField::PlayerName);
    Label(scene, page, "GuestBirthLabel", second + step, "Date of birth");
    // The limit of 10 is the length of the YYYY-MM-DD form. The content type is Standard, so
    // nothing set here checks that the text is a date.
    reg.dateOfBirthInput = Field(scene, page, "GuestDateOfBirth", second + step,
                                 "YYYY-MM-DD (optional)", InputContentType::Standard, 10);
    Note(scene, page, "GuestDateOfBirthNote", second + step, reg.notes, AccountField::DateOfBirth);

    Text& message = ui::MakeText(scene, "GuestRegistrationMessage", page,
                                 {{0.5f, 0}, {0, 180}, {2320, 56}, {0.5f, 0}}, "", 34);
    message.alignment = TextAlignment::MiddleCenter;
    message.color = Vec4(1.0f, 0.92f, 0.55f, 1.0f);
    reg.messageText = message;

    // The two buttons cover 60 to 1190 and 1250 to 2380, which keeps a 60-pixel margin on both
    // sides. Their tops, 160 above the page's bottom, stay 20 below the status line.
    ui::MakeButton(scene, "GuestBack", page, {{0, 0}, {60, 30}, {1130, kRow}, {0, 0}}, "Back")
        .onClick.AddListener([self] {
            if (GuestRegistration* r = self.Get()) r->Close();
        });
    ui::MakeButton(scene, "GuestRegister", page, {{0, 0}, {1250, 30}, {1130, kRow}, {0, 0}},
                   "Register")
        .onClick.AddListener([self] {
            if (GuestRegistration* r = self.Get()) r->OnRegistyButtonClick();
        });
    // The page is turned off as a whole, so its children keep their own active state, and the
    // component's object is not switched off with it.
    reg.panel = page;
    page.SetActive(false);
    return reg;
}

}  // namespace orv
