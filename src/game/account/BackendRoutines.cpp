/*
 * Exchanges account data with a backend through HTTP form posts: signing in, creating an account,
 * comparing versions and saving progress. The coroutines share one path: build a form, pass it to
 * a common sender, suspend until the reply, then show the transport error or act on the reply's
 * body. The profile is the state they share: a login fills it from the account's data, and a save
 * posts it back whole. What the player sees or hears goes through the owner, so the same routines
 * serve different screens. Registration input is checked locally first, and a request starts only
 * if that check passes.
 */
#include "game/account/BackendRoutines.hpp"

#include "core/Format.hpp"
#include "engine/Component.hpp"
#include "engine/Runtime.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/account/BackendOwner.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/account/PlayerData.hpp"

namespace orv {
namespace {

// One wording for an empty reply, an unreadable one and an account that may not play, so the
// player cannot tell these cases apart; the log separates the first two.
constexpr const char* kWrongLogin = "Wrong email or password";
// Compared with the whole reply body to recognise success, so it must match the backend's text
// exactly; rewording it here alone would turn accepted registrations into unrecognised replies.
constexpr const char* kCreated = "New User created successfully";
// Only spoken, never compared with a reply, so its wording is free to change.
constexpr const char* kCreatedSpoken =
    "New User created successfully. Please type username and password to login";

enum class Order { Any, AfterEarlierSaves };

// The request, or an already failed result when the runtime has no HTTP service.
Async<HttpResult> Send(Runtime& runtime, const std::string& url, const HttpForm& form,
                       Order order = Order::Any) {
    if (HttpService* http = HttpService::Of(runtime))
        return order == Order::AfterEarlierSaves ? http->PostInOrder(url, form)
                                                 : http->Post(url, form);
    // Completed before it is returned, so a caller awaits it like a real request and takes its
    // ordinary failure branch, which shows "Error: No HTTP client" where it reports errors on
    // screen.
    Async<HttpResult> failed;
    failed.Complete(
        HttpResult{.succeeded = false, .status = 0, .error = "No HTTP client", .body = {}});
    return failed;
}

}  // namespace

// The strings are taken by value because the coroutine outlives the call that starts it. The owner
// is held by reference and must still exist when the routine resumes, which holds because routines
// are dropped with the owner's component.
Routine AuthenticateRoutine(BackendOwner& owner, std::string url, std::string email,
                            std::string password) {
    Runtime& runtime = owner.routineOwner().runtime();
    owner.UpdateMessage("Logging...");
    HttpForm form;
    form.Add("EmailPost", email).Add("PasswordPost", password);
    Async<HttpResult> pending = Send(runtime, url, form);
    HttpResult reply = co_await pending;
    // Covers transport failures and the missing HTTP service; these are shown but not spoken,
    // unlike the refusals below.
    if (!reply.succeeded) {
        owner.UpdateMessage("Error: " + reply.error);
        co_return;
    }
    PlayerData data;
    std::string error;
    switch (ReadPlayerData(reply.body, data, error)) {
        case PlayerDataRead::Empty:
            owner.UpdateMessage(kWrongLogin);
            runtime.log().Error("JSON string is null or empty.");
            // The status line has already changed; the remaining log lines and the spoken message
            // follow after this pause.
            co_await Wait(0.1);
            runtime.log().Error(
                "Failed to deserialize JSON. The JSON might be empty or malformed.");
            runtime.log().Error("JSON string is null or empty.");
            owner.Speak(kWrongLogin);
            co_return;
        case PlayerDataRead::Malformed:
            owner.UpdateMessage(kWrongLogin);
            runtime.log().Error("Error deserializing JSON: " + error);
            owner.Speak(kWrongLogin);
            co_return;
        case PlayerDataRead::Ok:
            break;
    }
    // A reply that parses is not yet a login: only the value 1 lets the player in.
    if (data.allowtoplay != 1) {
        owner.UpdateMessage(kWrongLogin);
        owner.Speak(kWrongLogin);
        co_return;
    }
    // Every refusal has returned by now, so a failed login reaches none of the profile writes
    // below.
    ProfileStore& profile = runtime.profile();
    profile.SetString(ProfileKeys::kUsername, owner.EmailFieldText());
    // The password goes to the credential store, not the profile. Failing to store it only logs a
    // warning, and the login carries on.
    if (!runtime.credentials().Store(ProfileKeys::kPassword, owner.PasswordFieldText()))
        runtime.log().Warning("The password could not be remembered");
    profile.SetString(ProfileKeys::kPlayerName, data.playername);
    profile.SetFloat(ProfileKeys::kMoney, data.money);
    profile.SetFloat(ProfileKeys::kLaserLevel, data.LASERLVL);
    profile.SetFloat(ProfileKeys::kMaxHealthLevel, data.MAXHPLVL);
    profile.SetFloat(ProfileKeys::kSpeedLevel, data.SPEEDLVL);
    profile.SetFloat(ProfileKeys::kLaserSpeedLevel, data.LASERSPEEDLVL);
    profile.SetFloat(ProfileKeys::kDamageLevel, data.DAMAGELVL);
    profile.SetFloat(ProfileKeys::kEnergyLevel, data.ENERGYLVL);
    profile.SetFloat(ProfileKeys::kReloadLevel, data.RELODINGLVL);
    profile.SetString(ProfileKeys::kShipOwnership, data.AllShipBuyChecker);
    // Only 1 and 2 are kept; any other value, such as 3 or 1.5, becomes ship type 0.
    profile.SetFloat(ProfileKeys::kShipType, data.choosechar == 1.0f   ? 1.0f
                                             : data.choosechar == 2.0f ? 2.0f
                                                                       : 0.0f);
    // A level of 0 is raised to 1; other values pass unchanged, so 4 stays 4.
    profile.SetFloat(ProfileKeys::kShipLevel, data.SLVL == 0.0f ? 1.0f : data.SLVL);
    // Runs after the account's values are in the profile, since the writes above would overwrite
    // anything it had set there, and before the next scene is requested.
    ApplyPromisedGuestProgress(profile, data, runtime.log());
    owner.LoadScene(1);
}

Routine RegisterNewPlayerContinu(BackendOwner& owner, std::string url, std::string email,
                                 std::string password, std::string playername,
                                 std::string dateofbirth) {
    Runtime& runtime = owner.routineOwner().runtime();
    owner.UpdateMessage("Saving...");
    HttpForm form;
    form.Add("EmailPost", email)
        .Add("PasswordPost", password)
        .Add("playernamePost", playername)
        .Add("dateofbirthPost", dateofbirth);
    Async<HttpResult> pending = Send(runtime, url, form);
    HttpResult reply = co_await pending;
    if (!reply.succeeded) {
        owner.UpdateMessage("Error: " + reply.error);
        co_return;
    }
    // The body is shown whatever it says: a successful request may still carry the backend's
    // refusal.
    owner.UpdateMessage(reply.body);
    // The backend's refusal beside the field it names.
    if (reply.body != kCreated)
        if (std::optional<AccountField> field = FieldOfRefusal(reply.body))
            owner.ShowFieldNote(*field, reply.body);
    // The sign-in is tried only for a created account. When the owner takes it on, the spoken
    // success and the login page are skipped.
    if (reply.body == kCreated && !owner.SignInAfterRegistration(email, password, playername)) {
        owner.Speak(kCreatedSpoken);
        owner.ShowLoginPage();
    }
}

// Returns the first refusal in the order of the checks, or null when the input passes. The text is
// a string literal, so the pointer stays valid; `field` may be null and is written only on a
// refusal.
const char* RegistrationRefusal(const std::string& email, const std::string& password,
                                const std::string& confirmpassword, const std::string& playername,
                                AccountField* field) {
    auto about = [field](AccountField f, const char* text) {
        if (field) *field = f;
        return text;
    };
    if (email.empty()) return about(AccountField::Email, "Email is Empty");
    if (password.empty()) return about(AccountField::Password, "Password is Empty");
    // Tested before the comparison, so password "abc" with an empty confirmation gives "Password
    // is Empty", while "abc" with "abd" gives "Passwords are not Matched".
    if (confirmpassword.empty()) return about(AccountField::ConfirmPassword, "Password is Empty");
    if (confirmpassword != password)
        return about(AccountField::ConfirmPassword, "Passwords are not Matched");
    if (playername.empty()) return about(AccountField::PlayerName, "Player Name is Empty");
    return nullptr;
}

// True means the request was started, not that the account exists; the outcome arrives later
// through the owner. The date of birth is sent unchecked.
bool StartRegistration(BackendOwner& owner, const std::string& url, const std::string& email,
                       const std::string& password, const std::string& confirmpassword,
                       const std::string& playername, const std::string& dateofbirth) {
    // Cleared before checking, so a note from an earlier attempt does not stay beside a field
    // since corrected.
    owner.ClearFieldNotes();
    AccountField field = AccountField::Email;
    if (const char* refusal =
            RegistrationRefusal(email, password, confirmpassword, playername, &field)) {
        owner.ShowFieldNote(field, refusal);
        owner.UpdateMessage(refusal);
        owner.Speak(refusal);
        return false;
    }
    owner.routineOwner().StartRoutine(
        RegisterNewPlayerContinu(owner, url, email, password, playername, dateofbirth));
    return true;
}

Routine CheckVersion(BackendOwner& owner, std::string url) {
    Runtime& runtime = owner.routineOwner().runtime();
    owner.UpdateMessage("Checking Version...");
    HttpForm form;
    form.Add("EmailPost", "email");
    Async<HttpResult> pending = Send(runtime, url, form);
    HttpResult reply = co_await pending;
    if (!reply.succeeded) {
        owner.UpdateMessage("Error: " + reply.error);
        co_return;
    }
    // The whole body must equal the version string, so even a trailing line break in the reply
    // counts as out of date.
    owner.UpdateMessage(reply.body == Runtime::ApplicationVersion()
                            ? "you have latest version :)"
                            : "your game appears to be out of date :(");
}

Routine SaveData(BackendOwner& owner, std::string url, SaveOwner kind) {
    Runtime& runtime = owner.routineOwner().runtime();
    const ProfileStore& profile = runtime.profile();
    // The form's field names are the backend's; most match the profile keys, "money" does not.
    HttpForm form;
    // Filled before the first suspension, so the form holds the values of that moment; changes
    // made while the request waits need a later save.
    form.AddNumber("choosechar", profile.GetFloat(ProfileKeys::kShipType))
        .AddNumber("SLVL", profile.GetFloat(ProfileKeys::kShipLevel))
        .AddNumber("money", profile.GetFloat(ProfileKeys::kMoney))
        .AddNumber("LASERLVL", profile.GetFloat(ProfileKeys::kLaserLevel))
        .AddNumber("MAXHPLVL", profile.GetFloat(ProfileKeys::kMaxHealthLevel))
        .AddNumber("SPEEDLVL", profile.GetFloat(ProfileKeys::kSpeedLevel))
        .AddNumber("LASERSPEEDLVL", profile.GetFloat(ProfileKeys::kLaserSpeedLevel))
        .AddNumber("DAMAGELVL", profile.GetFloat(ProfileKeys::kDamageLevel))
        .AddNumber("ENERGYLVL", profile.GetFloat(ProfileKeys::kEnergyLevel))
        .Add("PNPost", profile.GetString(ProfileKeys::kPlayerName))
        .AddNumber("RELODINGLVL", profile.GetFloat(ProfileKeys::kReloadLevel))
        .Add("AllShipBuyChecker", profile.GetString(ProfileKeys::kShipOwnership));
    if (kind == SaveOwner::Hangar) {
        std::string line = profile.GetString(ProfileKeys::kPlayerName) +
                           FormatGeneral(profile.GetFloat(ProfileKeys::kMoney));
        for (std::string_view level : ProfileKeys::kUpgradeLevels)
            line += FormatGeneral(profile.GetFloat(level));
        line += profile.GetString(ProfileKeys::kShipOwnership);
        runtime.log().Console(line + "Saved to phpmyadmin");
    }
    // Copied before the wait, so the check after the reply asks about the player this save was
    // made for, even if the profile's name has changed.
    const std::string player = profile.GetString(ProfileKeys::kPlayerName);
    const bool carriesGuest = SaveCarriesGuestProgress(profile, player);
    // Each save carries the whole profile, so one overtaken by an earlier save would lose
    // progress: saves reach the backend one after another, in the order they were made.
    Async<HttpResult> pending = Send(runtime, url, form, Order::AfterEarlierSaves);
    HttpResult reply = co_await pending;
    // The guest progress is carried once a save of it has landed; until then it stays
    // promised, and every later save of this account carries it again.
    if (carriesGuest && SaveCarriesGuestProgress(runtime.profile(), player)) {
        // Reached only if the progress is still promised after the wait. With two saves queued,
        // the first to succeed marks it carried, and the second then finds nothing to mark or
        // announce.
        if (reply.succeeded) MarkGuestProgressCarried(runtime.profile());
        const std::string_view text = reply.succeeded ? kGuestProgressKept : kGuestProgressNotSaved;
        if (kind == SaveOwner::Hangar)
            owner.UpdateMessage(std::string(text));
        else
            owner.AppendLog(" \r\n <color=blue>" + std::string(text) + "</color>");
    }
    // The hangar logs either outcome to the console; other saves add a line to the on-screen log
    // only on success.
    if (kind == SaveOwner::Hangar) {
        runtime.log().Console(reply.succeeded ? std::string("Saved to PHP done")
                                              : "Error Saved to PHP doneError: " + reply.error);
    } else if (reply.succeeded) {
        owner.AppendLog(" \r\n <color=blue>Data Saved</color>");
    }
}

}  // namespace orv
