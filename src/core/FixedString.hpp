#pragma once
// A string that keeps at most the first N characters written to it (characters, not bytes:
// a UTF-8 sequence is never split). The rest is dropped without notice.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace orv {

/// Byte length of the longest prefix of `s` holding at most `maxChars` whole UTF-8 characters.
/// Malformed bytes count as one character each.
std::size_t Utf8PrefixBytes(std::string_view s, std::size_t maxChars);

/// Number of UTF-8 characters in `s` (malformed bytes count one each).
std::size_t Utf8Length(std::string_view s);

template <std::size_t N>
class FixedString {
public:
    static constexpr std::size_t kMaxChars = N;
    /// Worst case: four bytes per character.
    static constexpr std::size_t kMaxBytes = 4 * N;

    FixedString() = default;
    FixedString(std::string_view s) {
        Assign(s);
    }                                          // NOLINT: implicit, so it reads like a plain string
    FixedString(const char* s) { Assign(s); }  // NOLINT
    FixedString(const std::string& s) { Assign(s); }  // NOLINT

    FixedString& operator=(std::string_view s) {
        Assign(s);
        return *this;
    }
    FixedString& operator=(const std::string& s) {
        Assign(s);
        return *this;
    }
    FixedString& operator=(const char* s) {
        Assign(s);
        return *this;
    }

    const std::string& str() const { return value_; }
    std::string_view view() const { return value_; }
    operator std::string_view() const { return value_; }  // NOLINT
    bool empty() const { return value_.empty(); }
    std::size_t size() const { return value_.size(); }

    friend bool operator==(const FixedString& a, const FixedString& b) {
        return a.value_ == b.value_;
    }
    friend bool operator==(const FixedString& a, std::string_view b) { return a.value_ == b; }
    // Without this, comparing with a literal or std::string is ambiguous (two conversions apply).
    template <class S>
    requires(std::is_convertible_v<const S&, std::string_view> &&
             !std::is_same_v<S, FixedString>) friend bool
    operator==(const FixedString& a, const S& b) {
        return a.value_ == std::string_view(b);
    }

private:
    void Assign(std::string_view s) { value_.assign(s.substr(0, Utf8PrefixBytes(s, N))); }
    std::string value_;
};

using FixedString32 = FixedString<32>;
using FixedString64 = FixedString<64>;

}  // namespace orv
