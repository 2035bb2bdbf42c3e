#pragma once
// A decoded "application/x-www-form-urlencoded" body.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

class FormFields {
public:
    /// Decodes `body`; nothing when it is not a well-formed form (a bad %-escape).
    [[nodiscard]] static std::optional<FormFields> Parse(std::string_view body);

    /// The first value of `name`, or nothing when the form lacks it.
    [[nodiscard]] std::optional<std::string_view> Get(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace orv
