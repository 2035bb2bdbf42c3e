/*
 * Backs both stores with ordered maps in which a write inserts an entry or replaces it whole. The
 * typed getters share one lookup that yields a pointer into the map or null, and they turn null
 * into the caller's default. Writing a key with another type changes its kind, so getters of the
 * former type then fall back to their defaults.
 */
#include "engine/store/MemoryProfileStore.hpp"

namespace orv {

namespace {
template <class T, class Map>
const T* Find(const Map& m, std::string_view key) {
    auto it = m.find(key);
    // get_if gives null on another kind and converts nothing: after SetInt("k", 3), GetFloat("k",
    // 1.0f) returns 1, not 3.
    return it == m.end() ? nullptr : std::get_if<T>(&it->second);
}
}  // namespace

float MemoryProfileStore::GetFloat(std::string_view key, float d) const {
    const float* v = Find<float>(values_, key);
    return v ? *v : d;
}
void MemoryProfileStore::SetFloat(std::string_view key, float value) {
    values_.insert_or_assign(std::string(key), value);
}
int MemoryProfileStore::GetInt(std::string_view key, int d) const {
    const int* v = Find<int>(values_, key);
    return v ? *v : d;
}
void MemoryProfileStore::SetInt(std::string_view key, int value) {
    values_.insert_or_assign(std::string(key), value);
}
std::string MemoryProfileStore::GetString(std::string_view key, std::string_view d) const {
    const std::string* v = Find<std::string>(values_, key);
    return v ? *v : std::string(d);
}
void MemoryProfileStore::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}
bool MemoryProfileStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}
void MemoryProfileStore::DeleteKey(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

bool MemoryCredentialStore::Store(std::string_view name, std::string_view secret) {
    secrets_.insert_or_assign(std::string(name), std::string(secret));
    return true;
}
std::string MemoryCredentialStore::Read(std::string_view name, bool* found) const {
    auto it = secrets_.find(name);
    // An absent secret and a stored empty one both return an empty string; found tells them apart.
    if (found) *found = it != secrets_.end();
    return it == secrets_.end() ? std::string() : it->second;
}
void MemoryCredentialStore::Delete(std::string_view name) {
    if (auto it = secrets_.find(name); it != secrets_.end()) secrets_.erase(it);
}

}  // namespace orv
