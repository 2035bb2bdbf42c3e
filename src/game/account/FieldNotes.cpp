/*
 * Keeps one note per form field, with text in at most one of them after Show, and works out from a
 * backend's wording which field a refusal concerns. Unset notes and null inputs are skipped.
 */
#include "game/account/FieldNotes.hpp"

#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

void FieldNotes::Show(AccountField field, const std::string& text) {
    Clear();
    if (Text* t = notes[static_cast<std::size_t>(field)].Get()) t->text = text;
}

void FieldNotes::Clear() {
    for (Handle<Text>& note : notes)
        if (Text* t = note.Get()) t->text.clear();
}

std::string FieldNotes::Of(AccountField field) const {
    const Text* t = notes[static_cast<std::size_t>(field)].Get();
    return t ? t->text : std::string();
}

std::optional<AccountField> FieldOfRefusal(std::string_view refusal) {
    const struct {
        std::string_view start;
        AccountField field;
    } names[] = {{"Email ", AccountField::Email},
                 {"Password ", AccountField::Password},
                 {"Player name ", AccountField::PlayerName},
                 {"Player Name ", AccountField::PlayerName},
                 {"Date of birth ", AccountField::DateOfBirth}};
    // The match is case-sensitive and needs the trailing space, so "Player name is already taken"
    // gives PlayerName while "Emails" gives nothing.
    for (const auto& n : names)
        if (refusal.starts_with(n.start)) return n.field;
    return std::nullopt;
}

void ClearFields(std::initializer_list<InputField*> fields) {
    for (InputField* f : fields)
        if (f) f->SetText("");
}

}  // namespace orv
