/*
 * Hands out slots for objects and, in a separate pair of vectors, for components, with the same
 * scheme for both. A freed index goes on a free list and is reused last in, first out, while the
 * slot's generation moves on so that old ids stop matching.
 */
#include "engine/ObjectTable.hpp"

#include <cassert>

namespace orv {

ObjectId ObjectTable::Insert(GameObject* object) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = object;
    return {index, slots_[index].generation};
}

void ObjectTable::Erase(ObjectId id) {
    assert(Get(id) != nullptr && "erasing an object id that is not live");
    Slot& s = slots_[id.index];
    s.object = nullptr;
    // If slot 3 is freed at generation 1, its next tenant gets {3, 2}, and a handle still holding
    // {3, 1} reads null.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;  // 0 never names a live slot
    free_.push_back(id.index);
}

ObjectId ObjectTable::InsertComponent(Component* component) {
    std::uint32_t index;
    if (!freeComponents_.empty()) {
        index = freeComponents_.back();
        freeComponents_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(componentSlots_.size());
        componentSlots_.push_back({});
    }
    componentSlots_[index].component = component;
    return {index, componentSlots_[index].generation};
}

void ObjectTable::EraseComponent(ObjectId id) {
    // A stale or repeated id stops here; otherwise the index could enter the free list twice and
    // two components would share a slot.
    if (!GetComponent(id)) return;
    ComponentSlot& s = componentSlots_[id.index];
    s.component = nullptr;
    if (++s.generation == 0) s.generation = 1;
    freeComponents_.push_back(id.index);
}

}  // namespace orv
