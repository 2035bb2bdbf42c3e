#pragma once
// Number formats used in the game's texts.
#include <string>

namespace orv {

/// Fixed-point with `decimals` digits, rounding half away from zero ("{0:F1}" is decimals=1).
std::string FormatFixed(double value, int decimals);
inline std::string FormatF0(double v) {
    return FormatFixed(v, 0);
}
inline std::string FormatF1(double v) {
    return FormatFixed(v, 1);
}
inline std::string FormatF2(double v) {
    return FormatFixed(v, 2);
}

/// General format: shortest text that reads back as the same float (1, 20, 100, 123.5, 0.1).
std::string FormatGeneral(float value);
std::string FormatGeneral(double value);

}  // namespace orv
