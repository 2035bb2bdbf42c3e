#pragma once
// Registration for a guest away from the login screen (the hangar, or a settings menu): the
// login screen's form, validation and request, then a sign-in to the new account, which takes
// the guest's coins, ships and upgrades with it, and the hangar as that account.
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "game/account/BackendOwner.hpp"

namespace orv {

class AudioSource;
class GameObject;
struct GuestProgress;
class InputField;
class Text;

class GuestRegistration final : public Component, public BackendOwner {
public:
    /// The registration view, hidden until Open.
    Handle<GameObject> panel;
    Handle<InputField> RemailInput, RpasswordInput, confirmpasswordInput, playerNameInput,
        dateOfBirthInput;
    /// The view's status line, and the line that tells what goes with the player.
    Handle<Text> messageText, keptText;
    /// Refusals beside the fields.
    FieldNotes notes;
    /// Controls that open the view: shown to a guest only.
    std::vector<Handle<GameObject>> openers;
    /// Voice source of spoken messages.
    Handle<AudioSource> audioSource;
    /// Endpoint URLs; empty ones take BackendBaseUrl plus their path at start.
    std::string CreateNewUser, authenticateUrl, MSGURL;

    void Start() override;

    /// True while the player is a guest: only a guest registers from here.
    bool Offered() const;
    /// Shows the view with what goes with the player, the e-mail field focused.
    void Open();
    void Close();
    bool isOpen() const;
    /// The Register button: validates, then starts the registration request.
    void OnRegistyButtonClick();

    // BackendOwner.
    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string& text) override;
    void Speak(const std::string& text) override;
    void ShowFieldNote(AccountField field, const std::string& text) override {
        notes.Show(field, text);
    }
    void ClearFieldNotes() override { notes.Clear(); }
    bool SignInAfterRegistration(const std::string& email, const std::string& password,
                                 const std::string& playername) override;
    std::string EmailFieldText() override;
    std::string PasswordFieldText() override;
    AudioSource* VoiceSource() override;

private:
    void ShowOpeners();
};

/// "Your 250.0 coins, 3 upgrade levels and 1 ship go with you" for the kept progress (parts
/// with nothing in them left out).
std::string GuestProgressSummary(const GuestProgress& progress);

}  // namespace orv
