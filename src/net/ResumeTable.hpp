#pragma once
// The relay's record of who may come back. Every welcomed player gets a secret resume token,
// sent to its peer alone. When a player's link drops without a goodbye, its entry is held for
// a window; a new link that names the player and shows the current token within that window
// takes the player back, and the token is replaced at once, so each token serves one return.
// A token is worth nothing to another relay (the table lives and dies with this session).
#include <map>
#include <optional>
#include <vector>

#include "core/PlayerId.hpp"
#include "net/Wire.hpp"

namespace orv::net {

class ResumeTable {
public:
    /// Fills `token` from the system's secure random source.
    static void NewToken(ResumeToken& token);

    /// A fresh token for `player` (a join, or a return).
    ResumeToken Issue(PlayerId player);
    /// A one-way hash of a token: what a relay that takes a battle over is given of each
    /// player's key, so that it can check the key without ever holding it.
    static ResumeToken Hash(const ResumeToken& token);
    /// A player of a battle this relay takes over, held until `now + window`: it comes back
    /// with the key whose Hash is `keyHash`.
    void Expect(PlayerId player, const ResumeToken& keyHash, double now, double window);
    /// The player's link dropped at `now`: it may come back until `now + window`.
    void Hold(PlayerId player, double now, double window);
    bool IsHeld(PlayerId player) const;

    enum class Verdict { Resumed, NotHeld, BadToken, Unknown };
    /// A new link claims `player` with `token`. Resumed only for a held player whose current
    /// token matches (compared in constant time); the caller then issues a new token.
    Verdict Redeem(PlayerId player, const ResumeToken& token) const;
    /// Ends the hold of a player that came back.
    void Release(PlayerId player);

    /// Held players whose window has passed by `now` (they are forgotten here).
    std::vector<PlayerId> Expire(double now);
    /// The player left for good.
    void Forget(PlayerId player) { entries_.erase(player); }
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        ResumeToken token{};
        std::optional<double> heldUntil;
        bool hashed = false;  // `token` is the Hash of the key to show
    };
    std::map<PlayerId, Entry> entries_;
};

}  // namespace orv::net
