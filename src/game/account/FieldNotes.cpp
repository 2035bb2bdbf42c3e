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

void ClearFields(std::initializer_list<InputField*> fields) {
    for (InputField* f : fields)
        if (f) f->SetText("");
}

}  // namespace orv
