/*
 * Runs SQL against a test database over connections separate from the code under test, choosing
 * SQLite or libpq by the URL prefix. RunSql opens and closes a connection per call, and
 * RefuseSavesOf uses it to install a lasting trigger. HeldWriteLock instead keeps its connection
 * and open transaction until Release, because the lock lives only as long as that transaction.
 */
#include "DatabaseSql.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace orv::test {

bool RunSql(const std::string& url, const std::string& sql, std::string& error) {
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        // The prefix is seven characters long, so "sqlite:/tmp/a.db" opens "/tmp/a.db".
        bool ok = sqlite3_open(url.substr(7).c_str(), &db) == SQLITE_OK;
        char* message = nullptr;
        if (ok) {
            sqlite3_busy_timeout(db, 5000);
            ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        }
        // Copy the text before the free and close below, which invalidate it.
        if (!ok) error = message ? message : (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_free(message);
        // SQLite usually hands back a handle even when opening fails, so close it on both paths.
        sqlite3_close(db);
        return ok;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    if (!ok) error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}

bool RefuseSavesOf(const std::string& url, const std::string& player, std::string& error) {
    if (url.starts_with("sqlite:"))
        return RunSql(url,
                      "CREATE TRIGGER refuse_saves BEFORE UPDATE ON accounts WHEN "
                      "NEW.player_name = '" +
                          player + "' BEGIN SELECT RAISE(ROLLBACK, 'refused on purpose'); END;",
                      error);
    // RETURN NEW lets other players' updates through; a null result from a BEFORE row trigger
    // would silently skip them.
    return RunSql(url,
                  "CREATE FUNCTION refuse_saves() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.player_name = '" +
                      player +
                      "' THEN RAISE EXCEPTION 'refused on purpose'; END IF; RETURN NEW; END $$; "
                      "CREATE TRIGGER refuse_saves BEFORE UPDATE ON accounts FOR EACH ROW "
                      "EXECUTE FUNCTION refuse_saves();",
                  error);
}

HeldWriteLock::HeldWriteLock(const std::string& url, const std::string& player) {
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        // IMMEDIATE takes the write lock now; a plain BEGIN would defer it until the first write.
        if (sqlite3_open(url.substr(7).c_str(), &db) == SQLITE_OK)
            held_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Stored even on failure, so that Release closes it.
        sqlite_ = db;
        return;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    postgres_ = conn;
    auto exec = [&](const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    };
    held_ = PQstatus(conn) == CONNECTION_OK && exec("BEGIN") &&
            exec("SELECT 1 FROM accounts WHERE player_name = '" + player + "' FOR UPDATE");
}

// Clearing the pointers makes a second call harmless, as when the destructor follows an explicit
// Release.
void HeldWriteLock::Release() {
    if (sqlite_) {
        sqlite3_exec(static_cast<sqlite3*>(sqlite_), "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(static_cast<sqlite3*>(sqlite_));
    }
    if (postgres_) PQfinish(static_cast<PGconn*>(postgres_));  // ends its transaction
    sqlite_ = postgres_ = nullptr;
    held_ = false;
}

HeldWriteLock::~HeldWriteLock() {
    Release();
}

}  // namespace orv::test
