#pragma once
// The ships that monsters chase: the active objects tagged "Player", in the scene's order.
// Every monster asks every frame, so the scene is searched once a frame and the answer shared;
// it is checked again only when an object's liveness may have changed since.
#include <cstdint>
#include <vector>

#include "engine/Handle.hpp"

namespace orv {

class GameObject;
class Runtime;

class PlayerShipQuery {
public:
    /// This frame's "Player" objects of `runtime`'s scene (searched on the first call of a frame).
    static const std::vector<GameObject*>& Ships(Runtime& runtime);

private:
    std::uint64_t frame_ = ~std::uint64_t{0};
    std::uint64_t scene_ = ~std::uint64_t{0};        // the serial of the scene searched
    std::uint64_t liveVersion_ = ~std::uint64_t{0};  // its hierarchy version when live_ was made
    std::vector<Handle<GameObject>> found_;
    std::vector<GameObject*> live_;
};

}  // namespace orv
