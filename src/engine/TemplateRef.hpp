#pragma once
#include <string>

namespace orv {

/// A field that names an object template ("laserTemplate1", "coinTemplate"); empty for none.
struct TemplateRef {
    std::string name;

    TemplateRef() = default;
    TemplateRef(std::string n) : name(std::move(n)) {}  // NOLINT: set from a template name
    TemplateRef(const char* n) : name(n) {}             // NOLINT
    bool empty() const { return name.empty(); }
    friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

}  // namespace orv
