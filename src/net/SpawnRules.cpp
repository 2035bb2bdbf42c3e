/*
 * Turns declared spawn rules into lookups that can be run against a spawn message. Resolve builds
 * one prototype per ruled template and records its layout and the position of each named field.
 * FieldIndex serves those positions to ValueOf and Text, which use them to pick values out of a
 * message. Rules and fields have to be declared before Resolve, since the lookups see only what it
 * recorded.
 */
#include "net/SpawnRules.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"

namespace orv::net {

const FieldValue* SpawnClaim::ValueOf(const SpawnMessage& object, FieldRef field) const {
    const int index = book_.FieldIndex(object.templateName, field);
    // The index comes from this book's own prototype, but both arrays come from the message and
    // may be shorter, so each is checked.
    if (index < 0 || static_cast<std::size_t>(index) >= object.values.size() ||
        static_cast<std::size_t>(index) >= object.layout.fields.size())
        return nullptr;
    return &object.values[static_cast<std::size_t>(index)];
}

std::optional<std::string> SpawnClaim::Text(const SpawnMessage& object, FieldRef field) const {
    const FieldValue* v = ValueOf(object, field);
    if (!v) return std::nullopt;
    // ValueOf returned a value, so this index is already known to fit layout.fields.
    const int index = book_.FieldIndex(object.templateName, field);
    const FieldFormat& format = object.layout.fields[static_cast<std::size_t>(index)];
    if (!format.isString) return std::nullopt;
    ReadStream in(v->bytes);
    std::string text;
    if (!in.String(text, format.size)) return std::nullopt;
    return text;
}

SpawnRule& SpawnRuleBook::Declare(std::string templateName) {
    known_.insert(templateName);
    // Makes the next Resolve rebuild instead of returning early.
    resolved_ = false;
    SpawnRule& rule = rules_[templateName];
    return rule;
}

void SpawnRuleBook::AddTemplates(Runtime& runtime) {
    for (std::string& name : runtime.templates().Names()) known_.insert(std::move(name));
}

bool SpawnRuleBook::Knows(std::string_view templateName) const {
    return known_.empty() || known_.contains(templateName);
}

const SpawnRule* SpawnRuleBook::RuleFor(std::string_view templateName) const {
    auto it = rules_.find(templateName);
    return it == rules_.end() ? nullptr : &it->second;
}

std::string SpawnRuleBook::KindOf(std::string_view templateName) const {
    const SpawnRule* rule = RuleFor(templateName);
    return !rule || rule->kind.empty() ? std::string(templateName) : rule->kind;
}

void SpawnRuleBook::Resolve(Runtime& runtime) {
    if (resolved_) return;
    AddTemplates(runtime);
    resolvedTemplates_.clear();
    // A scene of its own: the prototypes never join the running scene or its physics.
    Scene scratch(runtime, -1, "SpawnRulePrototypes");
    for (const auto& [name, rule] : rules_) {
        // A rule whose template the runtime lacks gets no entry, so LayoutOf gives null and
        // FieldIndex -1 for it.
        if (!runtime.templates().Has(name)) continue;
        GameObject* root = scratch.Instantiate(name, Vec3(0.0f), QuatIdentity());
        NetworkObject* object = root ? root->GetComponent<NetworkObject>() : nullptr;
        if (!object) continue;
        object->Collect();
        Resolved r;
        r.layout = object->layout_;
        r.fieldIndex.assign(finders_.size(), -1);
        for (std::size_t f = 0; f < finders_.size(); ++f) {
            // The index runs on across behaviours: with 4 properties in the first, the third
            // property of the second gets 4 + 2 = 6. A field no behaviour has stays at -1; if
            // several match, the last one wins.
            int index = 0;
            for (const NetworkBehaviour* b : object->behaviours()) {
                const NetworkedBase* wanted = finders_[f](*b);
                for (const NetworkedBase* p : b->properties()) {
                    if (wanted && p == wanted) r.fieldIndex[f] = index;
                    ++index;
                }
            }
        }
        resolvedTemplates_[name] = std::move(r);
    }
    resolved_ = true;
}

// The pointer leads into resolvedTemplates_, which a rebuilding Resolve clears, so it must not be
// kept across one.
const ObjectLayout* SpawnRuleBook::LayoutOf(std::string_view templateName) const {
    auto it = resolvedTemplates_.find(templateName);
    return it == resolvedTemplates_.end() ? nullptr : &it->second.layout;
}

int SpawnRuleBook::FieldIndex(std::string_view templateName, FieldRef field) const {
    auto it = resolvedTemplates_.find(templateName);
    // Catches a default FieldRef (-1) and one named after the last rebuild, whose id lies past the
    // end of fieldIndex.
    if (it == resolvedTemplates_.end() || field.id < 0 ||
        static_cast<std::size_t>(field.id) >= it->second.fieldIndex.size())
        return -1;
    return it->second.fieldIndex[static_cast<std::size_t>(field.id)];
}

}  // namespace orv::net
