#include "backend/AccountStore.hpp"

#include "backend/PostgresAccountStore.hpp"
#include "backend/SqliteAccountStore.hpp"
#include "core/Log.hpp"

namespace orv {

std::unique_ptr<AccountStore> OpenAccountStore(std::string_view url, Log& log, int connections) {
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        auto store = std::make_unique<PostgresAccountStore>(std::string(url), connections, log);
        if (!store->IsOpen()) return nullptr;
        return store;
    }
    std::string_view path = url;
    if (path.starts_with("sqlite:")) path.remove_prefix(7);
    if (path.empty()) {
        log.Error("no SQLite database path given");
        return nullptr;
    }
    auto store = std::make_unique<SqliteAccountStore>(std::string(path), log);
    if (!store->IsOpen()) return nullptr;
    return store;
}

}  // namespace orv
