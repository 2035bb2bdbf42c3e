#include "net/Wire.hpp"

namespace orv::net {

std::optional<std::uint16_t> SpawnTemplateTable::Find(const std::string& name,
                                                      const ObjectLayout& layout) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    for (std::uint16_t i : it->second)
        if (entries_[i].second == layout) return i;
    return std::nullopt;
}

void SpawnTemplateTable::Add(const std::string& name, const ObjectLayout& layout) {
    if (full()) return;
    byName_[name].push_back(static_cast<std::uint16_t>(entries_.size()));
    entries_.emplace_back(name, layout);
}

std::vector<std::uint8_t> EncodeMessage(Message& m, SpawnTemplateTable* sent) {
    WriteStream w(kMaxMessageBytes);
    SpawnContext context{sent, false};
    if (!SerializeMessage(w, m, &context) || w.overflow()) return {};
    // The receiver keeps the template only when it gets this message: added once it is whole.
    if (context.remember && sent) sent->Add(m.spawn.templateName, m.spawn.layout);
    return w.Take();
}

bool DecodeMessage(std::span<const std::uint8_t> bytes, Message& out, SpawnTemplateTable* heard) {
    if (bytes.empty() || bytes.size() > kMaxMessageBytes) return false;
    ReadStream r(bytes);
    SpawnContext context{heard, false};
    if (!SerializeMessage(r, out, &context)) return false;
    // Only the padding of the last byte may follow.
    return r.bitsLeft() < 8;
}

}  // namespace orv::net
