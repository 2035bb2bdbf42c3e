/*
 * Turns a `--db` value into an open store: the value is checked first, then its prefix picks
 * PostgreSQL, and what is left is taken as an SQLite path, with or without `sqlite:`.
 */
#include "backend/AccountStore.hpp"

#include "backend/PostgresAccountStore.hpp"
#include "backend/SqliteAccountStore.hpp"
#include "core/Log.hpp"

namespace orv {

std::string DatabaseUrlProblem(std::string_view url) {
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return {};
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos)
        return "unsupported database scheme " + std::string(url.substr(0, scheme + 3)) +
               " (use sqlite:PATH or postgresql://...)";
    std::string_view path = url;
    if (path.starts_with("sqlite:")) path.remove_prefix(7);
    if (path.empty()) return "no SQLite database path given";
    return {};
}

std::unique_ptr<AccountStore> OpenAccountStore(std::string_view url, Log& log, int connections) {
    if (std::string problem = DatabaseUrlProblem(url); !problem.empty()) {
        log.Error(problem);
        return nullptr;
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        auto store = std::make_unique<PostgresAccountStore>(std::string(url), connections, log);
        // The store is built first and asked afterwards; one that did not open is destroyed on
        // this return.
        if (!store->IsOpen()) return nullptr;
        return store;
    }
    std::string_view path = url;
    if (path.starts_with("sqlite:")) path.remove_prefix(7);
    auto store = std::make_unique<SqliteAccountStore>(std::string(path), log);
    if (!store->IsOpen()) return nullptr;
    return store;
}

}  // namespace orv
