#pragma once
// The game's requests to its backend, each a routine started by its owner: the form is built
// and sent before the starter continues, the reply is handled on the main thread in the
// frame its transfer completes, and an owner destroyed first never sees the reply.
#include <string>

#include "engine/Routine.hpp"
#include "game/account/FieldNotes.hpp"

namespace orv {

class BackendOwner;

/// Login: posts "EmailPost" and "PasswordPost"; an accepted PlayerData fills the profile
/// and loads the hangar, any other reply shows and speaks "Wrong email or password".
Routine AuthenticateRoutine(BackendOwner& owner, std::string url, std::string email,
                            std::string password);

/// Registration: posts the four fields and shows the backend's reply as it is; after the
/// success text the owner may sign in to the new account at once.
Routine RegisterNewPlayerContinu(BackendOwner& owner, std::string url, std::string email,
                                 std::string password, std::string playername,
                                 std::string dateofbirth);

/// The refusal of a registration form, tested in order, or null when it may be sent. The
/// date of birth is not checked and may be empty. `field`, when given, is set to the field
/// the refusal is about.
const char* RegistrationRefusal(const std::string& email, const std::string& password,
                                const std::string& confirmpassword, const std::string& playername,
                                AccountField* field = nullptr);

/// Registration as every screen offers it: a refused form is shown and spoken, an acceptable
/// one starts RegisterNewPlayerContinu on the owner. True when the request started.
bool StartRegistration(BackendOwner& owner, const std::string& url, const std::string& email,
                       const std::string& password, const std::string& confirmpassword,
                       const std::string& playername, const std::string& dateofbirth);

/// Version check: compares the reply with the game's version, exactly.
Routine CheckVersion(BackendOwner& owner, std::string url);

/// Who saves: they send the same form and differ in what they report.
enum class SaveOwner {
    Hangar,  ///< console lines before and after
    Ship,    ///< "Data Saved" in the ship's log on success, nothing otherwise
};

/// Progress save: sends the profile's values as they are when the routine starts. The first
/// save of an account that landed marks the guest progress promised to it as carried.
Routine SaveData(BackendOwner& owner, std::string url, SaveOwner kind);

}  // namespace orv
