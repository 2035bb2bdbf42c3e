/*
 * Splits marked-up text into runs of one colour and reads colour values. ParseRichText scans once,
 * gathering plain characters and keeping a stack of colours whose top applies to the text being
 * gathered; a colour tag first flushes that text into a run, then pushes or pops. Tag names and
 * colours are matched without regard to case. A tag that is not understood, or a colour that does
 * not parse, stays in the text as written.
 */
#include "platform/desktop/RichText.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace orv {

namespace {
struct NamedColor {
    std::string_view name;
    std::uint32_t rgba;
};
constexpr std::array<NamedColor, 22> kNamed = {{
    {"aqua", 0x00FFFFFF},    {"black", 0x000000FF},     {"blue", 0x0000FFFF},
    {"brown", 0xA52A2AFF},   {"cyan", 0x00FFFFFF},      {"darkblue", 0x0000A0FF},
    {"fuchsia", 0xFF00FFFF}, {"green", 0x008000FF},     {"grey", 0x808080FF},
    {"gray", 0x808080FF},    {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
    {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF},    {"navy", 0x000080FF},
    {"olive", 0x808000FF},   {"orange", 0xFFA500FF},    {"purple", 0x800080FF},
    {"red", 0xFF0000FF},     {"silver", 0xC0C0C0FF},    {"white", 0xFFFFFFFF},
    {"yellow", 0xFFFF00FF},
}};

// Red sits in the top byte and alpha in the lowest: 0xFFA500FF gives about (1, 0.65, 0, 1).
Vec4 FromRgba(std::uint32_t v) {
    return {static_cast<float>((v >> 24) & 0xFF) / 255.0f,
            static_cast<float>((v >> 16) & 0xFF) / 255.0f,
            static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Strips one pair of quotes, and only when both ends are the same kind.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Tags that are understood and dropped from the text.
bool IsKnownTag(std::string_view body) {
    if (!body.empty() && body.front() == '/') body.remove_prefix(1);
    for (std::string_view t : {"b", "i", "u", "s"}) {
        if (EqualsIgnoreCase(body, t)) return true;
    }
    for (std::string_view t : {"size", "material", "quad"}) {
        // The name must end the tag or be followed by '=', so "size=20" is dropped while "sizes"
        // stays as text.
        if (StartsWithIgnoreCase(body, t) && (body.size() == t.size() || body[t.size()] == '='))
            return true;
    }
    return false;
}
}  // namespace

// Writes `out` only on success, so a caller's value survives a failed parse.
bool ParseColorValue(std::string_view value, Vec4& out) {
    value = Unquote(value);
    if (!value.empty() && value.front() == '#') {
        const std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return false;
        std::uint32_t v = 0;
        for (char c : hex) {
            const int d = HexDigit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        // Six digits carry no alpha, so full alpha is appended: FF8800 becomes FF8800FF.
        if (hex.size() == 6) v = (v << 8) | 0xFF;
        out = FromRgba(v);
        return true;
    }
    for (const auto& n : kNamed) {
        if (EqualsIgnoreCase(value, n.name)) {
            out = FromRgba(n.rgba);
            return true;
        }
    }
    return false;
}

std::vector<RichTextRun> ParseRichText(std::string_view text, Vec4 base) {
    std::vector<RichTextRun> runs;
    // The base colour at the bottom is never popped, so back() is valid even after a stray closing
    // tag.
    std::vector<Vec4> stack{base};
    std::string current;
    // Colours the pending text with the top of the stack, so it must run before each push or pop.
    // Text of the same colour as the last run joins it, and empty text makes no run.
    auto flush = [&] {
        if (current.empty()) return;
        if (!runs.empty() && runs.back().color == stack.back())
            runs.back().text += current;
        else
            runs.push_back({std::move(current), stack.back()});
        current.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view body = text.substr(i + 1, close - i - 1);
                Vec4 c;
                if (StartsWithIgnoreCase(body, "color=") && ParseColorValue(body.substr(6), c)) {
                    flush();
                    // Fading the whole text fades its tags too: alpha 80 in hex is about 0.5, and
                    // with a base alpha of 0.5 it becomes about 0.25.
                    c.a *= base.a;
                    stack.push_back(c);
                    i = close + 1;
                    continue;
                }
                if (EqualsIgnoreCase(body, "/color")) {
                    flush();
                    if (stack.size() > 1) stack.pop_back();
                    i = close + 1;
                    continue;
                }
                if (IsKnownTag(body)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only one character is taken, even at a '<' that opens no tag, so a real tag further on
        // is still found: in "a < b <color=red>c" the first '<' is kept and the c turns red.
        current += text[i++];
    }
    flush();
    return runs;
}

}  // namespace orv
