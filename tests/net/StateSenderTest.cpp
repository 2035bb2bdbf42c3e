// The sending half of state replication: what a Write visits and sends follows what changed
// and what the receiver still lacks, not how many objects are tracked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "net/StateSender.hpp"
#include "net/Wire.hpp"

namespace orv::net {
namespace {

/// Objects with one 8-bit field each, as a sender holds them.
struct Objects {
    ObjectLayout layout{{FieldFormat{false, 8}}, {}};
    std::map<NetworkId, std::vector<FieldValue>> values;
    std::map<NetworkId, std::vector<std::uint32_t>> versions;
    std::map<NetworkId, float> weights;  // 1 unless given
    int looked = 0;

    void Add(NetworkId id) {
        values[id] = {FieldValue{{0}, 8}};
        versions[id] = {1};
    }
    void Change(NetworkId id, std::uint8_t v) {
        values[id][0] = FieldValue{{v}, 8};
        ++versions[id][0];
    }
    StateSender::Lookup lookup() {
        return [this](NetworkId id) -> std::optional<ReplicaState> {
            ++looked;
            auto it = values.find(id);
            if (it == values.end()) return std::nullopt;
            auto w = weights.find(id);
            return ReplicaState{&layout, &it->second, &versions[id],
                                w == weights.end() ? 1.0f : w->second};
        };
    }
};

std::vector<NetworkId> WrittenIds(std::span<const std::uint8_t> bytes) {
    ReadStream r(bytes);
    std::uint32_t tick;
    std::vector<StateEntry> entries;
    EXPECT_TRUE(ReadStateBlock(r, tick, entries));
    std::vector<NetworkId> ids;
    for (const StateEntry& e : entries) ids.push_back(e.id);
    return ids;
}

TEST(StateSender, VisitsOnlyWhatChangedAndWhatIsUnacknowledged) {
    Objects objects;
    StateSender sender;
    for (std::uint32_t i = 1; i <= 200; ++i) {
        const NetworkId id{PlayerId{1}, i};
        objects.Add(id);
        sender.Track(id, std::nullopt, {1});  // the receiver has the spawn's values
    }
    auto write = [&](std::uint16_t seq, double now) {
        WriteStream w(kMaxDatagramBytes);
        sender.Write(w, seq, 7, objects.lookup(), now, 0.1);
        return WrittenIds(w.bytes());
    };
    // Nothing changed: after one pass nothing is pending and a Write looks at nothing.
    EXPECT_TRUE(write(0, 0.0).empty());
    EXPECT_EQ(sender.pendingCount(), 0u);
    objects.looked = 0;
    EXPECT_TRUE(write(1, 0.02).empty());
    EXPECT_EQ(objects.looked, 0);

    // One change: only that object goes, and it stays pending until acknowledged.
    const NetworkId changed{PlayerId{1}, 42};
    objects.Change(changed, 9);
    sender.MarkChanged(changed);
    EXPECT_EQ(write(2, 0.04), std::vector<NetworkId>{changed});
    EXPECT_TRUE(write(3, 0.06).empty()) << "in flight: waits for its acknowledgement";
    EXPECT_EQ(write(4, 0.2), std::vector<NetworkId>{changed}) << "unacknowledged: sent again";
    sender.OnPacketAcked(4);
    EXPECT_TRUE(write(5, 0.22).empty());
    EXPECT_EQ(sender.pendingCount(), 0u);

    // A forgotten or vanished object stops being pending without being sent.
    objects.Change(changed, 10);
    sender.MarkChanged(changed);
    objects.values.erase(changed);
    EXPECT_TRUE(write(6, 0.24).empty());
    EXPECT_EQ(sender.pendingCount(), 0u);
    sender.MarkChanged(NetworkId{PlayerId{9}, 1});  // never tracked: ignored
    EXPECT_EQ(sender.pendingCount(), 0u);
}

TEST(StateSender, AFullDatagramResumesWithTheObjectsItCouldNotTake) {
    Objects objects;
    StateSender sender;
    std::vector<NetworkId> all;
    for (std::uint32_t i = 1; i <= 600; ++i) {
        const NetworkId id{PlayerId{2}, i};
        all.push_back(id);
        objects.Add(id);
        sender.Track(id, std::nullopt, {0});  // the receiver lacks every value
    }
    // Small datagrams take a share each; every object is reached, none twice while in flight.
    std::set<NetworkId> seen;
    for (std::uint16_t seq = 0; seen.size() < all.size() && seq < 200; ++seq) {
        WriteStream w(200);
        sender.Write(w, seq, 1, objects.lookup(), seq * 0.02, 100.0);
        const auto ids = WrittenIds(w.bytes());
        ASSERT_FALSE(ids.empty());
        for (NetworkId id : ids) EXPECT_TRUE(seen.insert(id).second) << id.ToString();
    }
    EXPECT_EQ(seen.size(), all.size());
}

TEST(StateSender, ABudgetSendsTheMostUrgentFirstAndStarvesNothing) {
    Objects objects;
    StateSender sender;
    std::vector<NetworkId> near, far;
    for (std::uint32_t i = 1; i <= 60; ++i) {
        const NetworkId id{PlayerId{3}, i};
        objects.Add(id);
        // The far ones come first in id order: order alone would favour them.
        (i <= 50 ? far : near).push_back(id);
        objects.weights[id] = i <= 50 ? 0.02f : 1.0f;
        sender.Track(id, std::nullopt, {1});
    }
    constexpr std::size_t kBudget = 260;
    std::map<NetworkId, std::vector<int>> sentAt;
    for (int step = 0; step < 400; ++step) {
        // Everything changes every time, as homing missiles do.
        for (auto& [id, v] : objects.values) {
            objects.Change(id, static_cast<std::uint8_t>(step));
            sender.MarkChanged(id);
        }
        WriteStream w(kMaxDatagramBytes);
        const auto seq = static_cast<std::uint16_t>(step);
        const std::size_t bits =
            sender.Write(w, seq, 1, objects.lookup(), step * 0.04, 0.1, kBudget);
        EXPECT_LE(bits, kBudget);
        EXPECT_EQ(bits, w.bitCount());
        const auto ids = WrittenIds(w.bytes());
        ASSERT_FALSE(ids.empty());
        for (NetworkId id : ids) sentAt[id].push_back(step);
        sender.OnPacketAcked(seq);
    }
    auto longestGap = [&](NetworkId id) {
        int gap = 0, last = 0;
        for (int s : sentAt[id]) gap = std::max(gap, s - last), last = s;
        return std::max(gap, 400 - last);
    };
    int nearWorst = 0, farBest = 400, farWorst = 0;
    for (NetworkId id : near) nearWorst = std::max(nearWorst, longestGap(id));
    for (NetworkId id : far) {
        farBest = std::min(farBest, longestGap(id));
        farWorst = std::max(farWorst, longestGap(id));
    }
    // Near objects stay fresh; far ones wait longer, but every one of them is still sent.
    EXPECT_LE(nearWorst, 6);
    EXPECT_GT(farBest, nearWorst);
    EXPECT_LT(farWorst, 200);
}

TEST(StateSender, EveryLinkGetsAChangeOnceAndALinkThatLostItGetsItAgain) {
    // Three links over the same objects, keyed as the relay keys them (by its own slots).
    Objects objects;
    std::vector<NetworkId> ids;
    for (std::uint32_t i = 1; i <= 300; ++i) {
        ids.push_back({PlayerId{4}, i});
        objects.Add(ids.back());
    }
    auto keyed = [&](NetworkId id, std::uint32_t key) -> std::optional<ReplicaState> {
        if (key >= ids.size() || ids[key] != id) return std::nullopt;
        return ReplicaState{&objects.layout, &objects.values[id], &objects.versions[id]};
    };
    StateSender links[3];
    for (StateSender& link : links)
        for (std::uint32_t k = 0; k < ids.size(); ++k) link.Track(ids[k], std::nullopt, {1}, k);
    std::uint16_t seq[3] = {0, 0, 0};
    std::map<NetworkId, int> sent[3];
    auto step = [&](double now, bool loseOnLink1) {
        for (int l = 0; l < 3; ++l) {
            WriteStream w(kMaxDatagramBytes);
            const std::uint16_t s = seq[l]++;
            links[l].Write(w, s, 1, StateSender::KeyedLookup(keyed), now, 0.1);
            for (NetworkId id : WrittenIds(w.bytes())) ++sent[l][id];
            if (!(loseOnLink1 && l == 1)) links[l].OnPacketAcked(s);
        }
    };
    step(0.0, false);
    const NetworkId once = ids[123];
    objects.Change(once, 5);
    for (StateSender& link : links) link.MarkChanged(123, once);
    links[0].MarkChanged(124, once);  // a key that holds another object: ignored
    step(0.02, true);                 // link 1's datagram is lost
    for (int k = 1; k < 50; ++k) step(0.02 + k * 0.02, false);
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(sent[l].size(), 1u) << "link " << l;
        EXPECT_EQ(sent[l][once], l == 1 ? 2 : 1) << "link " << l;
        EXPECT_EQ(links[l].pendingCount(), 0u);
    }
}

TEST(StateSender, AnObjectThatComesNearIsSoonSentOften) {
    Objects objects;
    StateSender sender;
    std::vector<NetworkId> ids;
    for (std::uint32_t i = 1; i <= 200; ++i) {
        ids.push_back({PlayerId{5}, i});
        objects.Add(ids.back());
        objects.weights[ids.back()] = 0.05f;
        sender.Track(ids.back(), std::nullopt, {1});
    }
    const NetworkId comer = ids[7];
    objects.weights[comer] = 0.002f;  // far away at first
    std::vector<int> sentAt;
    for (int step = 0; step < 300; ++step) {
        if (step == 150) objects.weights[comer] = 4.0f;  // now it is right beside the player
        for (NetworkId id : ids) {
            objects.Change(id, static_cast<std::uint8_t>(step));
            sender.MarkChanged(id);
        }
        WriteStream w(kMaxDatagramBytes);
        const auto seq = static_cast<std::uint16_t>(step);
        sender.Write(w, seq, 1, objects.lookup(), step * 0.04, 0.1, 260);
        for (NetworkId id : WrittenIds(w.bytes()))
            if (id == comer) sentAt.push_back(step);
        sender.OnPacketAcked(seq);
    }
    // Near, it goes within a few datagrams and then nearly every time.
    auto first = std::find_if(sentAt.begin(), sentAt.end(), [](int s) { return s >= 150; });
    ASSERT_NE(first, sentAt.end());
    EXPECT_LE(*first, 154);
    EXPECT_GE(sentAt.end() - first, 100);
}

}  // namespace
}  // namespace orv::net
