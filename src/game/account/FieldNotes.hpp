#pragma once
// A refusal of the login or registration form shown beside the field it is about, as well as
// in the screen's status line: one note text per field, empty while the field is fine.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Handle.hpp"

namespace orv {

class InputField;
class Text;

/// The fields of the login and registration forms that a refusal can be about.
enum class AccountField { Email, Password, ConfirmPassword, PlayerName, DateOfBirth, Count };

struct FieldNotes {
    std::array<Handle<Text>, static_cast<std::size_t>(AccountField::Count)> notes;

    /// Shows `text` beside `field` and clears the other notes.
    void Show(AccountField field, const std::string& text);
    void Clear();
    /// The note beside `field` as it reads now ("" when there is none).
    std::string Of(AccountField field) const;
};

/// The field a backend's registration refusal names by its first words ("Email is already
/// registered", "Player name is already taken"), if any.
std::optional<AccountField> FieldOfRefusal(std::string_view refusal);

/// Empties every field given (a page opened afresh), with their notes.
void ClearFields(std::initializer_list<InputField*> fields);

}  // namespace orv
