/*
 * Keeps a scene's objects and components in creation-ordered lists and takes components through
 * their life: Register lists them, AwakeComponent wakes them, RunStarts starts them, and the
 * update passes then call them. Removal leaves a null in the slot, since objects and components
 * remember their slot numbers; FlushDestroys closes the gaps after the hooks have run. Destroying
 * has two stages: marking hides an object from look-ups at once, and the flush runs its last hooks
 * and frees it. Hooks may create, enable or destroy things, so flags are set before the hook they
 * guard.
 */
#include "engine/Scene.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/Runtime.hpp"

namespace orv {

namespace {
constexpr std::string_view kDefaultTag = "Untagged";
bool ByCreation(const GameObject* a, const GameObject* b) {
    return a->creationOrder() < b->creationOrder();
}
}  // namespace

Scene::Scene(Runtime& runtime, int buildIndex, std::string name)
    : runtime_(&runtime),
      buildIndex_(buildIndex),
      serial_(runtime.NextSerial()),
      name_(std::move(name)) {}

Scene::~Scene() {
    // Delayed destroys captured this scene, so they go first; systems_ is cleared last so that
    // OnDisable and OnDestroy hooks can still reach the scene's systems.
    runtime_->routines().DropOwner(serial_);
    DestroyAll();
    systems_.clear();
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *obj;
    ref.id_ = table_->Insert(&ref);
    ref.creationOrder_ = nextCreationOrder_++;
    // The slot must match the position in objects_, because FlushDestroys frees by it. Slots are
    // renumbered when the list closes up; the creation order is not.
    ref.sceneSlot_ = objects_.size();
    objects_.push_back(std::move(obj));
    if (parent) ref.transform().SetParent(&parent->transform(), false);
    return ref;
}

Scene::BuildScope::BuildScope(Scene& scene) : scene_(scene) {
    ++scene_.buildDepth_;
}
Scene::BuildScope::~BuildScope() {
    // Only the outermost scope wakes components, and the depth is already 0 by then: what an Awake
    // hook adds directly to an active object wakes at once.
    if (--scene_.buildDepth_ == 0) scene_.EndBuild();
}

GameObject* Scene::Instantiate(std::string_view templateName, GameObject* parent) {
    const auto* builder = runtime_->templates().Find(templateName);
    if (!builder) {
        runtime_->log().Error("No template named \"" + std::string(templateName) + "\"");
        return nullptr;
    }
    GameObject* obj;
    {
        BuildScope scope(*this);
        obj = &(*builder)(*this);
        obj->templateName_ = std::string(templateName);
        if (parent) obj->transform().SetParent(&parent->transform(), false);
    }
    return obj;
}

GameObject* Scene::Instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                               GameObject* parent) {
    GameObject* obj;
    {
        // Keeps the depth above 0 when the inner Instantiate closes its own scope, so Awake waits
        // until the position is set too.
        BuildScope scope(*this);
        obj = Instantiate(templateName, parent);
        if (obj) obj->transform().SetPositionAndRotation(position, rotation);
    }
    return obj;
}

void Scene::Register(Component& c) {
    c.serial_ = runtime_->NextSerial();
    c.tableId_ = table_->InsertComponent(&c);
    c.sceneIndex_ = components_.size();
    components_.push_back(&c);
    // Every component starts out in both update lists; RunUpdate and RunFixedUpdate drop it after
    // a call that shows it has no such hook.
    c.updateIndex_ = updaters_.size();
    updaters_.push_back(&c);
    c.fixedUpdateIndex_ = fixedUpdaters_.size();
    fixedUpdaters_.push_back(&c);
    index_.Added(c);
    pendingStart_.push_back(&c);
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(&c);
    } else if (c.owner_->activeInHierarchy()) {
        AwakeComponent(c);
    }
}

void Scene::AwakeComponent(Component& c) {
    if (c.awoken_ || c.destroying_) return;
    // Set before the hook, so that a nested activation does not call Awake again.
    c.awoken_ = true;
    startStateChanged_ = true;
    c.Awake();
    // Awake may have disabled, destroyed or deactivated its own component, or an activation inside
    // it may already have run OnEnable, so all of this is checked afresh.
    if (c.enabled_ && !c.destroying_ && c.owner_->activeInHierarchy() && !c.enabledHookRan_) {
        c.enabledHookRan_ = true;
        c.OnEnable();
    }
}

void Scene::EndBuild() {
    // Awake may build further objects; take the list as it grows.
    for (std::size_t i = 0; i < pendingAwake_.size(); ++i) {
        // An Awake that instantiates comes back into EndBuild: the inner call wakes the rest of
        // this list and clears it, and the outer loop then stops at size 0. awoken_ keeps the
        // repeated entries from waking twice.
        Component* c = pendingAwake_[i];
        if (c && c->owner_->activeInHierarchy()) AwakeComponent(*c);
    }
    pendingAwake_.clear();
}

namespace {
void CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    // Parents come before their children; the copied list lets hooks change the hierarchy during
    // the walk.
    out.push_back(&root);
    for (Transform* child : root.transform().children()) CollectSubtree(child->gameObject(), out);
}
}  // namespace

void Scene::OnActivated(GameObject& object) {
    NoteStartStateChanged();
    if (buildDepth_ > 0) return;  // EndBuild awakes what is active then
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* o : subtree) {
        if (!o->activeInHierarchy()) continue;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.destroying_) continue;
            if (!c.awoken_) {
                AwakeComponent(c);
            } else if (c.enabled_ && !c.enabledHookRan_) {
                c.enabledHookRan_ = true;
                c.OnEnable();
            }
        }
    }
}

void Scene::OnDeactivated(GameObject& object) {
    ++hierarchyVersion_;
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.awoken_ && c.enabledHookRan_) {
                // Cleared first, so one OnEnable is answered by one OnDisable even when the hook
                // deactivates again.
                c.enabledHookRan_ = false;
                c.OnDisable();
            }
        }
    }
}

// With 10 found waiting and 2 added since, a pass with no state change looks at the last 2 alone.
void Scene::RunStarts() {
    // Those checked by the last pass wait on an awake, an activation, an enable or a new
    // parent; while none of these happened only the components added since are looked at.
    const std::size_t from =
        startStateChanged_ ? 0 : std::min(startsChecked_, pendingStart_.size());
    // Cleared before the hooks run, so a change made inside a Start makes the next pass check
    // everything.
    startStateChanged_ = false;
    if (from == pendingStart_.size()) return;
    // Start may add components; those start in a later pass.
    std::vector<Component*> pending;
    pending.swap(pendingStart_);
    pendingStart_.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(from));
    std::size_t checked = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = from; i < pending.size(); ++i) {
        Component* c = pending[i];
        if (!c) continue;
        if (c->destroying_) continue;
        if (c->awoken_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            const std::size_t before = pendingStart_.size();
            c->Start();
            // What Start added sits among the checked ones: the next pass looks from there.
            if (pendingStart_.size() != before) checked = std::min(checked, before);
        } else {
            pendingStart_.push_back(c);
        }
    }
    // If the prefix holds 3 and the first Start adds a component, it sits at index 3 with later
    // waiting ones behind it; the next pass then begins at 3 even though some of those were
    // checked.
    startsChecked_ = std::min(checked, pendingStart_.size());
}

void Scene::RunFixedUpdate(float dt) {
    // Components added by a hook join from the next step on.
    const std::size_t n = fixedUpdaters_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = fixedUpdaters_[i];
        if (!c || !c->started_ || c->destroying_ || !c->isActiveAndEnabled()) continue;
        c->FixedUpdate(dt);
        // The slot is set to null, not erased, so the remembered indices and this loop stay valid.
        if (c->noFixedUpdate_) fixedUpdaters_[i] = nullptr;
    }
}

void Scene::RunUpdate(float dt) {
    // The count is fixed up front, so FlushDestroys, which may shorten this list, must not run
    // from an Update hook.
    const std::size_t n = updaters_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = updaters_[i];
        if (!c || !c->started_ || c->destroying_ || !c->isActiveAndEnabled()) continue;
        c->Update(dt);
        if (c->noUpdate_) updaters_[i] = nullptr;
    }
}

void Scene::Unlist(Component& c) {
    // The index may be stale: a component that left this list early is not renumbered by Compact,
    // so its old slot can hold another component.
    if (c.updateIndex_ < updaters_.size() && updaters_[c.updateIndex_] == &c)
        updaters_[c.updateIndex_] = nullptr;
    if (c.fixedUpdateIndex_ < fixedUpdaters_.size() && fixedUpdaters_[c.fixedUpdateIndex_] == &c)
        fixedUpdaters_[c.fixedUpdateIndex_] = nullptr;
}

void Scene::MarkDestroying(GameObject& object) {
    ++hierarchyVersion_;
    object.destroying_ = true;
    for (auto& c : object.components_) c->destroying_ = true;
    for (Transform* child : object.transform().children()) MarkDestroying(child->gameObject());
}

void Scene::Destroy(GameObject& object) {
    if (&object.scene() != this || object.destroying_) return;
    // The whole subtree is marked at once, so Find and the tag look-ups skip it for the rest of
    // the frame, and destroying it or a child again does nothing.
    MarkDestroying(object);
    destroyQueue_.push_back(object.handle());
}

void Scene::Destroy(GameObject& object, float delay) {
    if (delay <= 0.0f) {
        Destroy(object);
        return;
    }
    Handle<GameObject> h(object);
    // Keyed to the scene, so an unload drops it.
    runtime_->routines().Invoke(serial_, "", delay, [this, h] {
        if (GameObject* o = h.Get()) Destroy(*o);
    });
}

void Scene::Destroy(Component& component) {
    if (component.destroying_) return;
    component.destroying_ = true;
    componentDestroyQueue_.push_back(&component);
}

void Scene::DestroyComponentNow(Component& c) {
    runtime_->routines().DropOwner(c.serial_);
    if (c.awoken_) {
        if (c.enabledHookRan_) {
            c.enabledHookRan_ = false;
            c.OnDisable();
        }
        c.OnDestroy();
    }
    runtime_->routines().DropOwner(c.serial_);  // OnDestroy may have started some
    components_[c.sceneIndex_] = nullptr;
    table_->EraseComponent(c.tableId_);
    Unlist(c);
    index_.Removed(c);
    if (std::erase(pendingStart_, &c) > 0) startStateChanged_ = true;  // the prefix shifted
    std::erase(pendingAwake_, &c);
}

void Scene::DestroyObjectNow(GameObject& object) {
    ++hierarchyVersion_;
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    // Two passes: the hooks run root first while the subtree is still linked and has its ids, then
    // the links and ids are taken away from the bottom up.
    for (GameObject* o : subtree) {
        o->destroying_ = true;
        for (auto& c : o->components_) {
            c->destroying_ = true;
            DestroyComponentNow(*c);
        }
    }
    if (Transform* p = object.transform().parent()) p->DetachChild(&object.transform());
    object.transform().parent_ = nullptr;
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        if ((*it)->tag_ != kDefaultTag) Retag(**it, (*it)->tag_, std::string(kDefaultTag));
        table_->Erase((*it)->id_);
        (*it)->transform_.children_.clear();
        destroyedSlots_.push_back((*it)->sceneSlot_);
    }
}

namespace {
// Closes the gaps once more than a quarter of a list longer than 64 is null: of 100 entries, 25
// nulls stay and 26 are removed. Survivors get their new index written back.
void Compact(std::vector<Component*>& list, std::size_t Component::*slot) {
    if (list.size() <= 64) return;
    const auto nulls = static_cast<std::size_t>(std::count(list.begin(), list.end(), nullptr));
    if (nulls * 4 <= list.size()) return;
    std::erase(list, nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->*slot = i;
}
}  // namespace

std::size_t Scene::FlushDestroys() {
    std::size_t destroyed = 0;
    // OnDisable and OnDestroy may mark more, so both queues are taken and emptied again until
    // nothing is left.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        auto components = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (Component* c : components) {
            GameObject& owner = *c->owner_;
            if (owner.destroying_) continue;  // goes with its object below
            DestroyComponentNow(*c);
            auto& list = owner.components_;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                list.end());
        }
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& h : queue) {
            // The handle no longer resolves when the object already went with an ancestor.
            if (GameObject* o = h.Get()) {
                std::vector<GameObject*> subtree;
                CollectSubtree(*o, subtree);
                destroyed += subtree.size();
                DestroyObjectNow(*o);
            }
        }
    }
    // Free only what was destroyed, in creation order; the list is closed up now and then.
    if (!destroyedSlots_.empty()) {
        std::sort(destroyedSlots_.begin(), destroyedSlots_.end());
        for (std::size_t slot : destroyedSlots_) objects_[slot].reset();
        freeObjectSlots_ += destroyedSlots_.size();
        destroyedSlots_.clear();
        // Up to 64 slots the list is closed up at once; beyond that, when more than a quarter is
        // free: of 200 slots, 50 free ones stay and 51 close it.
        if (freeObjectSlots_ * 4 > objects_.size() || objects_.size() <= 64) {
            std::erase(objects_, nullptr);
            for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->sceneSlot_ = i;
            freeObjectSlots_ = 0;
        }
    }
    // Compact the lists now and then, keeping creation order.
    Compact(components_, &Component::sceneIndex_);
    Compact(updaters_, &Component::updateIndex_);
    Compact(fixedUpdaters_, &Component::fixedUpdateIndex_);
    return destroyed;
}

void Scene::DestroyAll() {
    if (tearingDown_) return;
    tearingDown_ = true;
    // Root objects in creation order; each takes its subtree.
    std::vector<Handle<GameObject>> roots;
    for (auto& o : objects_) {
        if (o && !o->transform().parent()) roots.push_back(o->handle());
    }
    for (auto& h : roots) {
        if (GameObject* o = h.Get()) {
            // All roots are marked before the first hook runs, so look-ups made by those hooks no
            // longer return objects that are about to go.
            MarkDestroying(*o);
            destroyQueue_.push_back(h);
        }
    }
    FlushDestroys();
    objects_.clear();
    freeObjectSlots_ = 0;
    components_.clear();
    updaters_.clear();
    fixedUpdaters_.clear();
    index_.Clear();
    tagged_.clear();
    tearingDown_ = false;
}

GameObject* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_) {
        if (o && !o->destroying_ && o->name() == name && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

// Maintains the tag lists and nothing else; the object's own tag is not written here.
void Scene::Retag(GameObject& object, const std::string& from, const std::string& to) {
    if (from != kDefaultTag) {
        auto it = tagged_.find(from);
        if (it != tagged_.end()) std::erase(it->second, &object);
    }
    if (to != kDefaultTag) {
        auto& list = tagged_[to];
        // Placed by creation order: an object created third goes between the first and the fifth
        // even when it is tagged last.
        list.insert(std::upper_bound(list.begin(), list.end(), &object, ByCreation), &object);
    }
}

const std::vector<GameObject*>* Scene::Tagged(std::string_view tag) const {
    static const std::vector<GameObject*> kNone;
    if (tag == kDefaultTag) return nullptr;  // most objects: the caller scans them all
    auto it = tagged_.find(std::string(tag));
    // An unused tag gives the empty list, not null, which would send the caller into a full scan.
    return it == tagged_.end() ? &kNone : &it->second;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    if (const auto* list = Tagged(tag)) {
        for (GameObject* o : *list)
            if (!o->destroying_ && o->activeInHierarchy()) return o;
        return nullptr;
    }
    for (const auto& o : objects_) {
        if (o && !o->destroying_ && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

// The result is a copy, so the caller may retag or destroy objects while walking it.
std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    if (const auto* list = Tagged(tag)) {
        for (GameObject* o : *list)
            if (!o->destroying_ && o->activeInHierarchy()) out.push_back(o);
        return out;
    }
    for (const auto& o : objects_) {
        if (o && !o->destroying_ && o->tag() == tag && o->activeInHierarchy())
            out.push_back(o.get());
    }
    return out;
}

std::vector<GameObject*> Scene::objects() const {
    std::vector<GameObject*> out;
    out.reserve(objectCount());
    for (const auto& o : objects_)
        if (o) out.push_back(o.get());
    return out;
}

}  // namespace orv
