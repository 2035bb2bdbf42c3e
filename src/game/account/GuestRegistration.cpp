/*
 * Lets a guest register from inside the game and moves straight on to a sign-in. Open and the
 * Register button both copy the guest's current progress into the kept keys before anything reads
 * it. StartRegistration then checks and sends the form, and SignInAfterRegistration promises the
 * kept progress to the new name before it starts the login. The profile's player name decides
 * whether registration is offered.
 */
#include "game/account/GuestRegistration.hpp"

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/BackendRoutines.hpp"
#include "game/account/BackendUrls.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/account/SpeechRoutines.hpp"

namespace orv {

namespace {
std::string FieldText(const Handle<InputField>& field) {
    return field ? field->text() : std::string();
}
std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

std::string GuestProgressSummary(const GuestProgress& progress) {
    std::vector<std::string> parts{FormatF1(progress.money) + " coins"};
    if (int n = progress.UpgradesBought(); n > 0)
        parts.push_back(Counted(n, "upgrade level", "upgrade levels"));
    if (int n = progress.ShipsBought(); n > 0) parts.push_back(Counted(n, "ship", "ships"));
    std::string list = parts.front();
    // Coins are listed even at zero. With 250 coins, 3 levels and 1 ship the loop adds ", 3
    // upgrade levels" and then " and 1 ship"; with coins alone it does not run.
    for (std::size_t i = 1; i < parts.size(); ++i)
        list += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return "Your " + list + " go with you";
}

void GuestRegistration::Start() {
    Runtime& rt = runtime();
    if (CreateNewUser.empty()) CreateNewUser = BackendUrl(rt, kRegistrationPath);
    if (authenticateUrl.empty()) authenticateUrl = BackendUrl(rt, kLoginPath);
    if (MSGURL.empty()) MSGURL = BackendUrl(rt, kTextToSpeechPath);
    if (panel) panel->SetActive(false);
    ShowOpeners();
}

bool GuestRegistration::Offered() const {
    return IsGuestName(runtime().profile().GetString(ProfileKeys::kPlayerName));
}

void GuestRegistration::ShowOpeners() {
    // Read once, from Start: a later change of the player name leaves the openers as they are.
    const bool guest = Offered();
    for (const Handle<GameObject>& opener : openers)
        if (opener) opener->SetActive(guest);
}

void GuestRegistration::Open() {
    if (!Offered() || !panel) return;
    // What goes with the player is the progress as it stands now.
    ProfileStore& profile = runtime().profile();
    KeepGuestProgress(profile, OverPromise::Replace);
    // Empty when this play was already carried, since KeepGuestProgress then copies nothing; the
    // view still opens.
    std::optional<GuestProgress> kept = UncarriedGuestProgress(profile);
    if (keptText)
        keptText->text = kept ? GuestProgressSummary(*kept) : "A new account starts afresh";
    UpdateMessage("");
    // A fresh form: nothing of an earlier entry to type into.
    ClearFields({RemailInput.Get(), RpasswordInput.Get(), confirmpasswordInput.Get(),
                 playerNameInput.Get(), dateOfBirthInput.Get()});
    notes.Clear();
    panel->SetActive(true);
    if (RemailInput) RemailInput->RequestFocus();
}

void GuestRegistration::Close() {
    if (panel) panel->SetActive(false);
}

bool GuestRegistration::isOpen() const {
    return panel && panel->activeSelf();
}

void GuestRegistration::OnRegistyButtonClick() {
    if (!Offered()) return;
    // Copied again because coins, levels or ships may have changed since Open, and the promise
    // after registration covers whatever is kept.
    KeepGuestProgress(runtime().profile(), OverPromise::Replace);
    StartRegistration(*this, CreateNewUser, FieldText(RemailInput), FieldText(RpasswordInput),
                      FieldText(confirmpasswordInput), FieldText(playerNameInput),
                      FieldText(dateOfBirthInput));
}

bool GuestRegistration::SignInAfterRegistration(const std::string& email,
                                                const std::string& password,
                                                const std::string& playername) {
    // The kept progress goes to the account just made, whatever was promised before.
    if (UncarriedGuestProgress(runtime().profile()))
        PromiseGuestProgress(runtime().profile(), playername);
    // The promise has to be stored first, because the accepted login looks for it after filling
    // the profile. The login starts even with nothing to carry, so the result is true either way.
    StartRoutine(AuthenticateRoutine(*this, authenticateUrl, email, password));
    return true;
}

void GuestRegistration::UpdateMessage(const std::string& text) {
    if (messageText) messageText->text = text;
}

void GuestRegistration::Speak(const std::string& text) {
    StartRoutine(SaveCurrentText(*this, MSGURL, text));
}

std::string GuestRegistration::EmailFieldText() {
    // The view has no login fields of its own, so the registration fields answer for them.
    return FieldText(RemailInput);
}

std::string GuestRegistration::PasswordFieldText() {
    return FieldText(RpasswordInput);
}

AudioSource* GuestRegistration::VoiceSource() {
    return audioSource.Get();
}

}  // namespace orv
