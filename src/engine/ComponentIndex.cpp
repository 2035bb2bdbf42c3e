/*
 * Keeps one bucket per looked-up type, holding the matching components sorted by serial. The first
 * look-up of a type scans the whole component list; after that its bucket changes only through
 * Added and Removed, until Clear. Removal leaves a null hole, so readers of a list have to skip
 * null entries.
 */
#include "engine/ComponentIndex.hpp"

#include <algorithm>

#include "engine/Component.hpp"

namespace orv {

const std::vector<ComponentIndex::Entry>& ComponentIndex::List(std::type_index type,
                                                               Matcher matches,
                                                               const std::vector<Component*>& all) {
    for (const auto& b : buckets_)
        if (b->type == type) return b->entries;
    auto bucket = std::make_unique<Bucket>(Bucket{type, matches, {}, 0});
    for (Component* c : all)
        if (c && matches(*c)) bucket->entries.push_back({c->serial(), c});
    // Buckets sit behind unique_ptr, so a list reference returned earlier stays valid when
    // buckets_ reallocates; Clear ends it.
    buckets_.push_back(std::move(bucket));
    return buckets_.back()->entries;
}

void ComponentIndex::Added(Component& c) {
    // Serials grow with registration, so appending keeps each list sorted by serial.
    for (const auto& b : buckets_)
        if (b->matches(c)) b->entries.push_back({c.serial(), &c});
}

void ComponentIndex::Removed(Component& c) {
    const std::uint64_t serial = c.serial();
    for (const auto& b : buckets_) {
        auto& list = b->entries;
        auto it = std::lower_bound(list.begin(), list.end(), serial,
                                   [](const Entry& e, std::uint64_t s) { return e.serial < s; });
        if (it == list.end() || it->serial != serial || !it->component) continue;
        it->component = nullptr;
        // Holes keep the serials searchable; squeeze them out once they are a good part.
        if (++b->holes > 32 && b->holes * 4 > list.size()) {
            // With 33 holes this runs for a list of up to 131 entries (132 > 131); one of 132
            // waits for the 34th hole.
            std::erase_if(list, [](const Entry& e) { return e.component == nullptr; });
            b->holes = 0;
        }
    }
}

void ComponentIndex::Clear() {
    buckets_.clear();
}

}  // namespace orv
