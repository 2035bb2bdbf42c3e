/*
 * Builds the form body in two stages: Add stores the raw text, and escaping waits until Encode, so
 * fields() shows values unescaped.
 */
#include "engine/http/HttpForm.hpp"

#include "core/Format.hpp"

namespace orv {
namespace {

void AppendEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Reading bytes as unsigned keeps c >> 4 within kHex for bytes from 0x80 up: 0xE9 becomes %E9.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace

HttpForm& HttpForm::Add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
    return *this;
}

HttpForm& HttpForm::AddNumber(std::string_view name, float value) {
    return Add(name, FormatGeneral(value));
}

std::string HttpForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Empty output marks the first pair; after it there is at least an '=', even for an empty
        // name and value.
        if (!out.empty()) out += '&';
        AppendEncoded(out, name);
        out += '=';
        AppendEncoded(out, value);
    }
    return out;
}

}  // namespace orv
