/*
 * Runs the first screen from the intro film to a scene load. Start keeps a returning guest's
 * progress, wipes the profile, then sets up the pages, version check and settings; Update watches
 * the film and the Escape and Return keys. Login and registration each start a request routine
 * that reports back through the BackendOwner overrides, while guest play writes the profile and
 * loads its scene directly. Login refusals found here go to loginNotes, registration refusals to
 * registerNotes. Guest progress travels through the kept keys: ShowGuestOffer displays it, and
 * SignInAfterRegistration promises it to the new account.
 */
#include "game/account/LoginManager.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/store/PlainPasswordMove.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "engine/video/VideoPlayer.hpp"
#include "game/account/BackendRoutines.hpp"
#include "game/account/BackendUrls.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/account/GuestRegistration.hpp"
#include "game/account/SpeechRoutines.hpp"
#include "game/audio/SettingsMenu.hpp"

namespace orv {

namespace {
std::string FieldText(const Handle<InputField>& field) {
    return field ? field->text() : std::string();
}
void Show(const Handle<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
}  // namespace

void LoginManager::Start() {
    Runtime& rt = runtime();
    if (authenticateUrl.empty()) authenticateUrl = BackendUrl(rt, kLoginPath);
    if (CreateNewUser.empty()) CreateNewUser = BackendUrl(rt, kRegistrationPath);
    if (CheckVersionURL.empty()) CheckVersionURL = BackendUrl(rt, kVersionCheckPath);
    if (MSGURL.empty()) MSGURL = BackendUrl(rt, kTextToSpeechPath);
    SettingsMenu* settings = menu.Get();
    // A handle set on this component wins over the menu's; the menu in turn is given this screen's
    // film object.
    if (settings && !ESC) ESC = settings->ESC;
    if (settings && !BGmusic) BGmusic = settings->BGmusic;
    if (settings) settings->video = video;

    Show(ESC, false);
    // A guest back from battle: the progress outlives the reset, to go into an account.
    KeepGuestProgress(rt.profile());
    // Must follow KeepGuestProgress, which reads the name, coins and levels this call overwrites;
    // ShowGuestOffer below then reads the kept copy.
    ResetProfile();
    DisplayCurrentVersion();
    Show(loginPage, true);
    Show(video, true);
    Show(registyPage, false);
    ShowGuestOffer();
    StartRoutine(CheckVersion(*this, CheckVersionURL));
    if (settings) {
        settings->Load();
        settings->ApplyStoredMusicVolume();
        settings->RegisterMusicSliderListener();
    }
    FillRememberedLogin();
    if (settings) {
        settings->LoadMusic();
        settings->RegisterDropdownListener();
    }
    if (emailInput) emailInput->RequestFocus();
    // A guest who left the battle to register: straight to the registration page.
    if (rt.profile().GetInt(ProfileKeys::kOpenRegistration, 0) == 1) {
        // Removed at once so that the next start opens the login page as usual. GoToRegisty also
        // takes the focus from the login's e-mail field.
        rt.profile().DeleteKey(ProfileKeys::kOpenRegistration);
        RemoveVideo();
        GoToRegisty();
    }
}

// Money and the seven levels go to 0 while SLVL goes to 1. Ship ownership, Username and
// SaveCredentials are not written, so a remembered login survives the wipe.
void LoginManager::ResetProfile() {
    ProfileStore& profile = runtime().profile();
    profile.SetString("PlayerName", "");
    profile.SetFloat("Money", 0.0f);
    for (const char* level : {"LASERLVL", "MAXHPLVL", "SPEEDLVL", "LASERSPEEDLVL", "DAMAGELVL",
                              "ENERGYLVL", "RELODINGLVL"})
        profile.SetFloat(level, 0.0f);
    profile.SetFloat("SLVL", 1.0f);
    profile.SetFloat("choosechar", 0.0f);
}

void LoginManager::FillRememberedLogin() {
    Runtime& rt = runtime();
    ProfileStore& profile = rt.profile();
    // A password an earlier installation left in the plain profile moves to protected
    // storage; when that storage refuses it, it stays where it was rather than being lost.
    const bool moved = MovePlainPasswordToCredentials(profile, rt.credentials(), rt.log());
    const bool remember = profile.GetInt("SaveCredentials", 0) == 1;
    if (saveCredentialsToggle) saveCredentialsToggle->SetIsOn(remember);
    // The move above runs even with remember-me off; only the filling is skipped, and the fields
    // keep whatever they hold.
    if (!remember) return;
    if (emailInput) emailInput->SetText(profile.GetString("Username", ""));
    // The result of the move picks the store: protected storage when true, the plain profile when
    // false.
    std::string password =
        moved ? rt.credentials().Read(kPasswordKey) : profile.GetString(kPasswordKey, "");
    if (passwordInput) passwordInput->SetText(password);
}

void LoginManager::Update(float) {
    Input& input = runtime().input();
    // The isPlaying flag makes this happen once: the music starts in the first frame without the
    // film, also when there never was one.
    if (!VideoShown() && !isPlaying) {
        if (BGmusic) BGmusic->Play();
        isPlaying = true;
    }
    // Escape opens the menu once the film is gone; in a sub-page of the menu it goes back to
    // the menu's page, and there it closes the menu again.
    if (input.GetKeyDown(Key::Escape) && !VideoShown()) {
        // Tested before RemoveVideo below, so the press that ends the film does not open the menu
        // too: in that frame the film still counts as shown, and in the next one GetKeyDown is
        // false again.
        if (menu)
            menu->ToggleFromEscape();
        else
            Show(ESC, !(ESC && ESC->activeSelf()));
    }
    // "Held" includes a key tapped within this frame (down and up before the frame read it).
    if (input.GetKey(Key::Escape) || input.GetKeyDown(Key::Escape)) RemoveVideo();
    if (input.GetKey(Key::Return) || input.GetKeyDown(Key::Return)) {
        if (videoPlayer) videoPlayer->Stop();
        Show(video, false);
        Authenticate(FieldText(emailInput), FieldText(passwordInput));
    }
}

// An unset film counts as not shown, which lets music and Escape work on a screen without one.
bool LoginManager::VideoShown() const {
    return video && video->activeSelf();
}

void LoginManager::OnLoginButtonClick() {
    Authenticate(FieldText(emailInput), FieldText(passwordInput));
}

void LoginManager::Authenticate(const std::string& email, const std::string& password) {
    // An earlier refusal is wiped before the new checks. The e-mail is tested first, so with both
    // fields empty only its refusal appears, and no request is started.
    loginNotes.Clear();
    if (email.empty()) {
        loginNotes.Show(AccountField::Email, "Email is empty");
        UpdateMessage("Email is empty");
        Speak("Email is Empty");
        return;
    }
    if (password.empty()) {
        loginNotes.Show(AccountField::Password, "Password is empty");
        UpdateMessage("Password is empty");
        Speak("Password is Empty");
        return;
    }
    StartRoutine(AuthenticateRoutine(*this, authenticateUrl, email, password));
}

void LoginManager::OnRegistyButtonClick() {
    Registery(FieldText(RemailInput), FieldText(RpasswordInput), FieldText(confirmpasswordInput),
              FieldText(playerNameInput), FieldText(dateOfBirthInput));
}

void LoginManager::Registery(const std::string& email, const std::string& password,
                             const std::string& confirmpassword, const std::string& playername,
                             const std::string& dateofbirth) {
    StartRegistration(*this, CreateNewUser, email, password, confirmpassword, playername,
                      dateofbirth);
}

void LoginManager::LoginAsGuest() {
    const int n = runtime().random().Range(1, 9999);
    ProfileStore& profile = runtime().profile();
    BeginGuestPlay(profile);
    // With n = 42 the name is "Guest42", which IsGuestName accepts because it contains "Guest".
    // The seven upgrade levels are not set here: they stand at the 0 that Start wrote.
    profile.SetString("PlayerName", "Guest" + std::to_string(n));
    profile.SetFloat("SLVL", 1.0f);
    profile.SetFloat("choosechar", 0.0f);
    profile.SetFloat("Money", 100.0f);
    LoadScene(1);
}

void LoginManager::GoToRegisty() {
    // A fresh form: nothing of an earlier entry to type into.
    ClearFields({RemailInput.Get(), RpasswordInput.Get(), confirmpasswordInput.Get(),
                 playerNameInput.Get(), dateOfBirthInput.Get()});
    registerNotes.Clear();
    Show(loginPage, false);
    Show(registyPage, true);
    ShowGuestOffer();
    if (RemailInput) RemailInput->RequestFocus();
}

void LoginManager::ShowGuestOffer() {
    // Reads the kept keys, not the profile, which Start has wiped by now. The toggle's visibility
    // set here is read again by SignInAfterRegistration.
    std::optional<GuestProgress> kept = UncarriedGuestProgress(runtime().profile());
    if (keepGuestToggle) {
        keepGuestToggle->gameObject().SetActive(kept.has_value());
        if (kept) keepGuestToggle->label = "Keep the progress of " + kept->name;
    }
    if (keepGuestText) {
        keepGuestText->gameObject().SetActive(kept.has_value());
        if (kept) keepGuestText->text = GuestProgressSummary(*kept);
    }
}

bool LoginManager::SignInAfterRegistration(const std::string& email, const std::string& password,
                                           const std::string& playername) {
    ProfileStore& profile = runtime().profile();
    const bool keep = keepGuestToggle && keepGuestToggle->gameObject().activeSelf() &&
                      keepGuestToggle->isOn() && UncarriedGuestProgress(profile);
    // A hidden or unticked toggle, or no uncarried progress, leaves the page as it is, promises
    // nothing and starts no login.
    if (!keep) return false;
    PromiseGuestProgress(profile, playername);
    // The new account's login, as the player would type it.
    GoToLogin();
    // Has to follow GoToLogin, which empties both fields and may fill in the remembered account;
    // set earlier, the new login would be lost.
    if (emailInput) emailInput->SetText(email);
    if (passwordInput) passwordInput->SetText(password);
    StartRoutine(AuthenticateRoutine(*this, authenticateUrl, email, password));
    return true;
}

void LoginManager::GoToLogin() {
    // A fresh form, with the remembered login when remember-me is on.
    ClearFields({emailInput.Get(), passwordInput.Get()});
    loginNotes.Clear();
    // With remember-me off this returns without touching the fields, so the clearing above is what
    // leaves them empty.
    FillRememberedLogin();
    Show(loginPage, true);
    Show(registyPage, false);
    if (emailInput) emailInput->RequestFocus();
}

void LoginManager::RemoveVideo() {
    Show(video, false);
    if (videoPlayer) videoPlayer->Stop();
}

void LoginManager::SaveCredentials() {
    Runtime& rt = runtime();
    ProfileStore& profile = rt.profile();
    if (saveCredentialsToggle && saveCredentialsToggle->isOn()) {
        // Only the choice is stored here, not the e-mail or password; unticking erases both, the
        // password from either place it may lie in.
        profile.SetInt("SaveCredentials", 1);
    } else {
        profile.DeleteKey("Username");
        rt.credentials().Delete(kPasswordKey);
        profile.DeleteKey(kPasswordKey);  // one a refused move left behind
        profile.SetInt("SaveCredentials", 0);
    }
    profile.Flush();
}

void LoginManager::ChangeScene() {
    LoadScene(3);
}

void LoginManager::ShowFieldNote(AccountField field, const std::string& text) {
    registerNotes.Show(field, text);
}

void LoginManager::ClearFieldNotes() {
    registerNotes.Clear();
}

void LoginManager::UpdateMessage(const std::string& message) {
    if (messageText) messageText->text = message;
}

void LoginManager::Speak(const std::string& text) {
    StartRoutine(SaveCurrentText(*this, MSGURL, text));
}

void LoginManager::DisplayCurrentVersion() {
    if (versionText) versionText->text = "Version: " + Runtime::ApplicationVersion();
}

std::string LoginManager::EmailFieldText() {
    // The login page's field, not the registration page's; SignInAfterRegistration puts the new
    // account's e-mail here before its login starts.
    return FieldText(emailInput);
}

std::string LoginManager::PasswordFieldText() {
    return FieldText(passwordInput);
}

AudioSource* LoginManager::VoiceSource() {
    return audioSource.Get();
}

void LoginManager::gotoESC() {
    // Without a menu the screen drives its own ESC panel, as Update does for the Escape key.
    if (menu)
        menu->gotoESC();
    else
        Show(ESC, true);
}

void LoginManager::backfromESC() {
    if (menu)
        menu->backfromESC();
    else
        Show(ESC, false);
}

void LoginManager::ExitGame() {
    runtime().Quit();
}

}  // namespace orv
