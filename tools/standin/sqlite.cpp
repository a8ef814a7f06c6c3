/*
 * Wraps SQLite's C calls, turning a failed open, prepare, bind or step into a SqliteError that
 * carries the connection's own message. A Database opens the connection and Statements are
 * prepared on its handle; they must be destroyed before it, since sqlite3_close refuses a
 * connection that still has unfinalized statements. Values go in through bind, and rows come out
 * through step and the column readers.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace standin {

namespace {

// Another process reading the file, such as the sqlite3 shell, may hold its lock
// this long before a statement gives up.
constexpr int kBusyTimeoutMs = 5000;

SqliteError errorOf(sqlite3* db, std::string_view doing)
{
    return SqliteError(std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

Database::Database(const std::string& path)
{
    const int result = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. The close is needed
        // here because a constructor that throws never reaches the destructor.
        const SqliteError error = errorOf(db_, "cannot open " + path);
        sqlite3_close(db_);
        throw error;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Database::~Database()
{
    sqlite3_close(db_);
}

void Database::execute(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw errorOf(db_, "SQL failed");
}

int Database::changes() const
{
    return sqlite3_changes(db_);
}

Statement::Statement(Database& database, std::string_view sql) : db_(database.handle())
{
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &statement_, nullptr) != SQLITE_OK)
        throw errorOf(db_, "cannot prepare SQL");
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        throw errorOf(db_, "cannot bind a number");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes at once, so the caller's text may be gone by the
    // time of the step.
    if (sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        throw errorOf(db_, "cannot bind a text");
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw errorOf(db_, "SQL step failed");
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The explicit length keeps zero bytes inside the text; a NULL column reads as an empty
    // string.
    return bytes ? std::string(bytes, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string();
}

} // namespace standin
