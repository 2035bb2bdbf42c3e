#pragma once
// What the backend and speech routines need from the screen or ship that starts them. The
// login screen, the hangar and the ship each implement the few calls that apply to them.
#include <string>

#include "game/account/FieldNotes.hpp"

namespace orv {

class AudioSource;
class Component;

class BackendOwner {
public:
    virtual ~BackendOwner() = default;

    /// The component that owns the routines; they are dropped with it.
    virtual Component& routineOwner() = 0;
    /// Shows a status message (the screen's status line).
    virtual void UpdateMessage(const std::string& text) = 0;
    /// Shows a refusal of the form beside the field it is about; ClearFieldNotes empties them.
    virtual void ShowFieldNote(AccountField /*field*/, const std::string& /*text*/) {}
    virtual void ClearFieldNotes() {}
    /// Appends to the on-screen log text (the ship's).
    virtual void AppendLog(const std::string& /*text*/) {}
    /// Speaks `text`: starts SaveCurrentText on the owner.
    virtual void Speak(const std::string& text);
    /// Loads the scene with this build index at the end of the frame.
    virtual void LoadScene(int buildIndex);
    /// After an accepted registration: hide the registration page, show the login page.
    virtual void ShowLoginPage() {}
    /// After an accepted registration: signs in to the new account at once (true), or leaves
    /// that to the player (false: the routine speaks the success and shows the login page).
    virtual bool SignInAfterRegistration(const std::string& /*email*/,
                                         const std::string& /*password*/,
                                         const std::string& /*playername*/) {
        return false;
    }
    /// The login screen's e-mail and password fields as they read now.
    virtual std::string EmailFieldText() { return {}; }
    virtual std::string PasswordFieldText() { return {}; }
    /// The voice source that spoken clips play on; null when the owner has none.
    virtual AudioSource* VoiceSource() { return nullptr; }
};

}  // namespace orv
