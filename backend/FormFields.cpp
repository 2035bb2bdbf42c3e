/*
 * Splits a form body at '&' and at the first '=' of each pair, then decodes both halves, so an
 * escaped %26 or %3D stays data and cannot split a field. One bad escape makes Parse reject the
 * whole body.
 */
#include "backend/FormFields.hpp"

namespace orv {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" gives 4 *
            // 16 + 1 = 65, 'A'.
            if (i + 2 >= in.size()) return false;
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

}  // namespace

std::optional<FormFields> FormFields::Parse(std::string_view body) {
    FormFields form;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string name, value;
        if (!Decode(pair.substr(0, eq), name)) return std::nullopt;
        // Without '=', as in "a", the value stays empty; "a=b=c" gives the value "b=c".
        if (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), value))
            return std::nullopt;
        form.fields_.emplace_back(std::move(name), std::move(value));
    }
    return form;
}

std::optional<std::string_view> FormFields::Get(std::string_view name) const {
    // The view returned points into fields_, so it must not outlive this object.
    for (const auto& [n, v] : fields_)
        if (n == name) return std::string_view(v);
    return std::nullopt;
}

}  // namespace orv
