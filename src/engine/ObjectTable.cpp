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
    ++s.generation;
    if (s.generation == 0) s.generation = 1;  // 0 never names a live slot
    free_.push_back(id.index);
}

}  // namespace orv
