/*
 * Keeps builder functions under template names and scene numbers and hands them out for the caller
 * to run; none is run here. Registering a name or number again replaces the earlier entry.
 */
#include "engine/TemplateRegistry.hpp"

namespace orv {

void TemplateRegistry::Register(std::string name, Builder builder) {
    templates_.insert_or_assign(std::move(name), std::move(builder));
}

const TemplateRegistry::Builder* TemplateRegistry::Find(std::string_view name) const {
    auto it = templates_.find(name);
    // Points into the map, so it survives the adding of other templates, but registering this name
    // again changes the function behind it.
    return it == templates_.end() ? nullptr : &it->second;
}

std::vector<std::string> TemplateRegistry::Names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : templates_) out.push_back(k);
    return out;
}

void TemplateRegistry::RegisterScene(int buildIndex, std::string name, SceneBuilder builder) {
    scenes_.insert_or_assign(buildIndex, SceneEntry{std::move(name), std::move(builder)});
}

const TemplateRegistry::SceneBuilder* TemplateRegistry::FindScene(int buildIndex) const {
    auto it = scenes_.find(buildIndex);
    return it == scenes_.end() ? nullptr : &it->second.builder;
}

std::string TemplateRegistry::SceneName(int buildIndex) const {
    auto it = scenes_.find(buildIndex);
    return it == scenes_.end() ? std::string() : it->second.name;
}

}  // namespace orv
