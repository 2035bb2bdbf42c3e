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

}  // namespace orv::test
