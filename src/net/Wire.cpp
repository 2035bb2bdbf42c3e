/*
 * Keeps the per-link spawn table and turns whole messages into bytes and back. SerializeMessage
 * only reads the table and leaves its decisions in a SpawnContext; Commit applies them after the
 * message has succeeded. Template indexes and recent-value picks are bare positions, so both ends
 * must make the same changes in the same order, limits and evictions included.
 */
#include "net/Wire.hpp"

#include <algorithm>

namespace orv::net {

std::optional<std::uint16_t> SpawnTemplateTable::Find(const std::string& name,
                                                      const ObjectLayout& layout) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    // One name can stand for several layouts, so each entry under it is compared in full.
    for (std::uint16_t i : it->second)
        if (entries_[i].second == layout) return i;
    return std::nullopt;
}

void SpawnTemplateTable::Add(const std::string& name, const ObjectLayout& layout) {
    if (full()) return;
    // The index is the size before the append. Entries are never removed or reordered, so it stays
    // valid for the table's life.
    byName_[name].push_back(static_cast<std::uint16_t>(entries_.size()));
    entries_.emplace_back(name, layout);
}

std::optional<std::uint32_t> SpawnTemplateTable::LastSerial(PlayerId creator) const {
    auto it = lastSerial_.find(creator.value);
    if (it == lastSerial_.end()) return std::nullopt;
    return it->second;
}

const std::vector<FieldValue>* SpawnTemplateTable::Recent(std::uint16_t index, PlayerId input,
                                                          std::size_t field) const {
    auto it = recent_.find({index, input.value});
    if (it == recent_.end() || field >= it->second.size() || it->second[field].empty())
        return nullptr;
    return &it->second[field];
}

void SpawnTemplateTable::Remember(const SpawnMessage& spawn, std::optional<std::uint16_t> index) {
    std::uint32_t& last = lastSerial_[spawn.id.creator.value];
    // An older serial does not lower the mark: after 5, 9, 7 it is still 9.
    last = std::max(last, spawn.id.serial);
    if (!index) return;
    auto it = recent_.find({*index, spawn.inputAuthority.value});
    if (it == recent_.end()) {
        // At the limit new keys are turned away, not swapped for old ones; keys already present
        // keep updating.
        if (recent_.size() >= kMaxRecentKeys) return;
        it = recent_
                 .emplace(std::make_pair(*index, spawn.inputAuthority.value),
                          std::vector<std::vector<FieldValue>>(spawn.values.size()))
                 .first;
    }
    auto& fields = it->second;
    for (std::size_t i = 0; i < spawn.values.size() && i < fields.size(); ++i) {
        const FieldValue& v = spawn.values[i];
        if (v.bytes.size() > kMaxRecentValueBytes) continue;
        std::vector<FieldValue>& list = fields[i];
        // Newest first: a value met again moves to the front.
        auto found = std::find(list.begin(), list.end(), v);
        if (found != list.end()) {
            // With [A, B, C], meeting C again gives [C, A, B]. The byte total does not change.
            std::rotate(list.begin(), found, found + 1);
            continue;
        }
        // The oldest value leaves before the byte budget is checked, so its bytes count as free
        // for the new one.
        if (list.size() == kRecentValues) {
            recentBytes_ -= list.back().bytes.size();
            list.pop_back();
        }
        if (recentBytes_ + v.bytes.size() > kMaxRecentBytes) continue;
        recentBytes_ += v.bytes.size();
        list.insert(list.begin(), v);
    }
}

namespace {
// The link's table changes only for a spawn that went through whole, on both ends alike.
void Commit(const Message& m, const SpawnContext& context) {
    if (m.type != MessageType::Spawn || !context.table) return;
    // SerializeSpawn set the index to the table's size, so Add must put the template at exactly
    // that position.
    if (context.remember) context.table->Add(m.spawn.templateName, m.spawn.layout);
    context.table->Remember(m.spawn, context.index);
}
}  // namespace

std::vector<std::uint8_t> EncodeMessage(Message& m, SpawnTemplateTable* sent) {
    WriteStream w(kMaxMessageBytes);
    SpawnContext context{sent, false, std::nullopt};
    // Any failure returns before Commit, leaving the table as it was.
    if (!SerializeMessage(w, m, &context) || w.overflow()) return {};
    Commit(m, context);
    return w.Take();
}

bool DecodeMessage(std::span<const std::uint8_t> bytes, Message& out, SpawnTemplateTable* heard) {
    if (bytes.empty() || bytes.size() > kMaxMessageBytes) return false;
    ReadStream r(bytes);
    SpawnContext context{heard, false, std::nullopt};
    if (!SerializeMessage(r, out, &context)) return false;
    // Only the padding of the last byte may follow.
    if (r.bitsLeft() >= 8) return false;
    Commit(out, context);
    return true;
}

}  // namespace orv::net
