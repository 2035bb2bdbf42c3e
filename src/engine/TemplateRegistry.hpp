#pragma once
// Named object templates and numbered scenes: the builders that an editor would have made.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class GameObject;
class Scene;

class TemplateRegistry {
public:
    /// Builds a template's object tree in a scene and returns its root.
    using Builder = std::function<GameObject&(Scene&)>;
    /// Fills a freshly loaded scene.
    using SceneBuilder = std::function<void(Scene&)>;

    void Register(std::string name, Builder builder);
    const Builder* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> Names() const;

    void RegisterScene(int buildIndex, std::string name, SceneBuilder builder);
    /// The scene's builder, or null when the build index is unknown.
    const SceneBuilder* FindScene(int buildIndex) const;
    std::string SceneName(int buildIndex) const;

private:
    std::map<std::string, Builder, std::less<>> templates_;
    struct SceneEntry {
        std::string name;
        SceneBuilder builder;
    };
    std::map<int, SceneEntry> scenes_;
};

}  // namespace orv
