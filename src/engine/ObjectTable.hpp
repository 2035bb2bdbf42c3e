#pragma once
// The slot table of a scene's objects. Handles keep a weak reference to it, so a handle
// outliving its scene, or its object, reads as empty instead of dangling.
#include <cstdint>
#include <vector>

#include "engine/ObjectId.hpp"

namespace orv {

class Component;
class GameObject;

class ObjectTable {
public:
    /// Takes a slot for `object`, reusing a freed one when possible.
    ObjectId Insert(GameObject* object);
    /// Frees the slot; later look-ups of `id` give null.
    void Erase(ObjectId id);
    /// The live object with this id, or null.
    GameObject* Get(ObjectId id) const {
        if (id.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }

    /// The same for components, so a handle to one is checked in constant time.
    ObjectId InsertComponent(Component* component);
    void EraseComponent(ObjectId id);
    Component* GetComponent(ObjectId id) const {
        if (id.index >= componentSlots_.size()) return nullptr;
        const ComponentSlot& s = componentSlots_[id.index];
        return s.generation == id.generation ? s.component : nullptr;
    }

private:
    struct Slot {
        GameObject* object = nullptr;
        std::uint32_t generation = 1;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<ComponentSlot> componentSlots_;
    std::vector<std::uint32_t> freeComponents_;
};

}  // namespace orv
