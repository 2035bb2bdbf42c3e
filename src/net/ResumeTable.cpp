/*
 * Keeps one entry per player: a token or the hash of one, and an optional time until which the
 * player is held. Issue stores a plain token and Expect a hash; Redeem checks a shown token
 * against either and changes nothing, so the caller must follow a success with Issue or Release.
 */
#include "net/ResumeTable.hpp"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace orv::net {

void ResumeTable::NewToken(ResumeToken& token) {
    // sodium_init is idempotent and thread-safe; without a secure source there is no secret.
    if (sodium_init() < 0) std::abort();
    randombytes_buf(token.data(), token.size());
}

ResumeToken ResumeTable::Issue(PlayerId player) {
    Entry& e = entries_[player];
    NewToken(e.token);
    e.heldUntil.reset();
    // An entry made by Expect holds a hash; the new token is stored plain, so Redeem must stop
    // hashing what it is shown.
    e.hashed = false;
    return e.token;
}

ResumeToken ResumeTable::Hash(const ResumeToken& token) {
    if (sodium_init() < 0) std::abort();
    ResumeToken out{};
    crypto_generichash(out.data(), out.size(), token.data(), token.size(), nullptr, 0);
    return out;
}

void ResumeTable::Expect(PlayerId player, const ResumeToken& keyHash, double now, double window) {
    Entry& e = entries_[player];
    e.token = keyHash;
    e.hashed = true;
    e.heldUntil = now + window;
}

void ResumeTable::Hold(PlayerId player, double now, double window) {
    auto it = entries_.find(player);
    if (it != entries_.end()) it->second.heldUntil = now + window;
}

bool ResumeTable::IsHeld(PlayerId player) const {
    auto it = entries_.find(player);
    return it != entries_.end() && it->second.heldUntil.has_value();
}

ResumeTable::Verdict ResumeTable::Redeem(PlayerId player, const ResumeToken& token) const {
    auto it = entries_.find(player);
    if (it == entries_.end()) return Verdict::Unknown;
    const ResumeToken shown = it->second.hashed ? Hash(token) : token;
    // The token is checked before the hold, so a wrong one gives BadToken whether or not the
    // player is held.
    if (sodium_memcmp(it->second.token.data(), shown.data(), shown.size()) != 0)
        return Verdict::BadToken;
    return it->second.heldUntil ? Verdict::Resumed : Verdict::NotHeld;
}

void ResumeTable::Release(PlayerId player) {
    auto it = entries_.find(player);
    if (it != entries_.end()) it->second.heldUntil.reset();
}

std::vector<PlayerId> ResumeTable::Expire(double now) {
    std::vector<PlayerId> gone;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The end of the window is already too late: a hold at 10 with a window of 30 expires at
        // 40.
        if (it->second.heldUntil && now >= *it->second.heldUntil) {
            gone.push_back(it->first);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

}  // namespace orv::net
