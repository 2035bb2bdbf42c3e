#include "core/Format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orv {

std::string FormatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    // Round half away from zero on the decimal value, as the game's formats do; printf alone
    // would round binary halves to even (2.25 -> "2.2").
    const double scale = std::pow(10.0, decimals);
    double scaled = value * scale;
    // Absorb representation error just below a half (e.g. 0.15 * 10 = 1.4999999999999998).
    double rounded =
        std::round(scaled + std::copysign(1e-9 * std::max(1.0, std::abs(scaled)), scaled));
    if (std::abs(rounded - scaled) > 0.5 + 1e-6) rounded = std::round(scaled);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded / scale);
    std::string s(buf);
    // Avoid "-0.0" for values that round to zero.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

namespace {
template <class F>
std::string Shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";
    char buf[400];
    // Plain digits for everyday magnitudes (1000000, not 1e+06); exponent form beyond.
    const auto mag = std::abs(static_cast<double>(value));
    const auto fmt =
        (mag >= 1e-5 && mag < 1e15) ? std::chars_format::fixed : std::chars_format::general;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, fmt);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}
}  // namespace

std::string FormatGeneral(float value) {
    return Shortest(value);
}
std::string FormatGeneral(double value) {
    return Shortest(value);
}

}  // namespace orv
