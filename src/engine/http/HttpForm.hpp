#pragma once
// An HTML form for an "application/x-www-form-urlencoded" POST: fields kept in the order
// they were added, numbers as general-format decimal text (1, 20, 123.5).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

class HttpForm {
public:
    /// Appends a text field, sent as it is.
    HttpForm& Add(std::string_view name, std::string_view value);
    /// Appends a number in general format.
    HttpForm& AddNumber(std::string_view name, float value);

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    /// The encoded body: name=value pairs joined by '&', spaces as '+', other bytes outside
    /// [A-Za-z0-9*-._] as %XX.
    [[nodiscard]] std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace orv
