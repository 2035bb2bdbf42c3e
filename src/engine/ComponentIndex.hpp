#pragma once
// A scene's components by the types game code looks them up by. Each type asked for gets a
// list, filled by one scan at the first look-up and kept up to date as components are
// registered and destroyed, so a look-up costs the matches rather than every component.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <vector>

namespace orv {

class Component;

class ComponentIndex {
public:
    /// Whether a component belongs under a looked-up type (it is one, or derives from it).
    using Matcher = bool (*)(const Component&);
    struct Entry {
        std::uint64_t serial;
        Component* component;  ///< null once destroyed
    };

    /// The components under `type` in registration order, destroyed ones possibly left as
    /// null entries. Built from `all` (registration order, nulls allowed) at the first call.
    const std::vector<Entry>& List(std::type_index type, Matcher matches,
                                   const std::vector<Component*>& all);
    /// A newly registered component: appended to every list it belongs under.
    void Added(Component& c);
    /// A component about to be freed: taken out of every list.
    void Removed(Component& c);
    void Clear();

private:
    struct Bucket {
        std::type_index type;
        Matcher matches;
        std::vector<Entry> entries;
        std::size_t holes = 0;
    };
    std::vector<std::unique_ptr<Bucket>> buckets_;
};

}  // namespace orv
