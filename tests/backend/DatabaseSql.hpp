#pragma once
// Plain SQL on the database behind a store URL, from outside the store: for tests that make
// the database misbehave (a trigger that refuses a save, a transaction aborted on purpose).
#include <string>

namespace orv::test {

/// Runs `sql` (one or more statements) on the database `url` names ("sqlite:PATH" or a
/// PostgreSQL URL); false, with `error` set, when it fails.
[[nodiscard]] bool RunSql(const std::string& url, const std::string& sql, std::string& error);

/// Makes the database refuse every update of `player`'s row: on SQLite the refusal rolls the
/// whole transaction back, on PostgreSQL it aborts it.
[[nodiscard]] bool RefuseSavesOf(const std::string& url, const std::string& player,
                                 std::string& error);

/// Holds, from a connection of its own, what a save must wait for: SQLite's write lock, or a
/// lock on `player`'s row in PostgreSQL. Until Release or destruction.
class HeldWriteLock {
public:
    HeldWriteLock(const std::string& url, const std::string& player);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    bool held() const { return held_; }
    void Release();

private:
    void* sqlite_ = nullptr;
    void* postgres_ = nullptr;
    bool held_ = false;
};

}  // namespace orv::test
