/*
 * Keeps users, their tracks and the tracks' reports in three tables reached through one shared
 * connection. The methods hold the mutex for their database work, which also ties a changes()
 * result to the statement just run, before another thread can overwrite it. Checks for a parent
 * row or a duplicate sit inside the SQL, so the number of changed rows, one or none, tells how a
 * write ended. The slow password work stays outside the lock.
 */
#include "store.h"

#include "password.h"

namespace standin {

namespace {

// Runs at each open, so IF NOT EXISTS must stay on every statement. AUTOINCREMENT keeps a deleted
// track's id from being given to a later one. The UNIQUE constraints are also what the ON CONFLICT
// clauses below name: SQLite rejects such a clause when no matching constraint exists.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    mail TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tracks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    website TEXT NOT NULL,
    keyword TEXT NOT NULL,
    UNIQUE (uid, website, keyword)
);
CREATE INDEX IF NOT EXISTS tracks_by_keyword ON tracks (keyword);
CREATE TABLE IF NOT EXISTS reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    track_id INTEGER NOT NULL REFERENCES tracks (id) ON DELETE CASCADE,
    engine TEXT NOT NULL,
    count INTEGER NOT NULL,
    time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS reports_by_track ON reports (track_id, time);
)sql";

// Reads by position, so a SELECT handed to it must list id, website and keyword in that order.
Track trackAt(const Statement& row)
{
    return {std::int32_t(row.integer(0)), row.text(1), row.text(2)};
}

} // namespace

Store::Store(const std::string& path) : database_(path)
{
    // A connection's own setting: the cascades need it.
    database_.execute("PRAGMA foreign_keys = ON");
    database_.execute(kSchema);
}

Registration Store::addUser(std::string_view name, std::string_view password, std::string_view mail, std::int64_t now)
{
    if (name.empty() || password.empty())
        return Registration::refused;
    // Hashing takes its time and memory on purpose: outside the lock.
    const std::string hash = hashPassword(password);
    const std::lock_guard lock(mutex_);
    Statement insert(database_,
        "INSERT INTO users (name, password_hash, mail, created) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (name) DO NOTHING");
    // An INSERT yields no rows, so one step runs it to its end, and changes() is valid from then
    // on. For a name already present it is 0, not an error.
    insert.bind(1, name).bind(2, hash).bind(3, mail).bind(4, now).step();
    return database_.changes() == 1 ? Registration::registered : Registration::nameTaken;
}

std::optional<std::int32_t> Store::login(std::string_view name, std::string_view password)
{
    // The row is copied out so that the lock is released before the slow comparison. An unknown
    // name and a wrong password give the same empty result.
    std::int32_t id = 0;
    std::string hash;
    {
        const std::lock_guard lock(mutex_);
        Statement select(database_, "SELECT id, password_hash FROM users WHERE name = ?1");
        if (!select.bind(1, name).step())
            return std::nullopt;
        id = std::int32_t(select.integer(0));
        hash = select.text(1);
    }
    if (!passwordMatches(hash, password))
        return std::nullopt;
    return id;
}

bool Store::addTrack(std::int32_t uid, std::string_view website, std::string_view keyword)
{
    const std::lock_guard lock(mutex_);
    // Inserts nothing for an unknown user; the WHERE also keeps the parser from
    // reading ON CONFLICT as part of the SELECT.
    Statement insert(database_,
        "INSERT INTO tracks (uid, website, keyword) SELECT id, ?2, ?3 FROM users WHERE id = ?1 "
        "ON CONFLICT (uid, website, keyword) DO NOTHING");
    insert.bind(1, uid).bind(2, website).bind(3, keyword).step();
    return database_.changes() == 1;
}

bool Store::deleteTrack(std::int32_t uid, std::string_view website, std::string_view keyword)
{
    const std::lock_guard lock(mutex_);
    Statement remove(database_, "DELETE FROM tracks WHERE uid = ?1 AND website = ?2 AND keyword = ?3");
    remove.bind(1, uid).bind(2, website).bind(3, keyword).step();
    // SQLite leaves rows removed by a cascade out of this count: a track deleted with fifty
    // reports still gives 1.
    return database_.changes() == 1;
}

std::vector<Track> Store::tracks(std::int32_t uid)
{
    const std::lock_guard lock(mutex_);
    // Ids rise with each insert, so ordering by id is ordering by age.
    Statement select(database_, "SELECT id, website, keyword FROM tracks WHERE uid = ?1 ORDER BY id");
    select.bind(1, uid);
    std::vector<Track> found;
    while (select.step())
        found.push_back(trackAt(select));
    return found;
}

std::optional<Track> Store::track(std::int32_t id)
{
    const std::lock_guard lock(mutex_);
    Statement select(database_, "SELECT id, website, keyword FROM tracks WHERE id = ?1");
    if (!select.bind(1, id).step())
        return std::nullopt;
    return trackAt(select);
}

std::vector<std::string> Store::websitesTracking(std::string_view keyword)
{
    const std::lock_guard lock(mutex_);
    Statement select(database_, "SELECT DISTINCT website FROM tracks WHERE keyword = ?1 ORDER BY website");
    select.bind(1, keyword);
    std::vector<std::string> found;
    while (select.step())
        found.push_back(select.text(0));
    return found;
}

bool Store::addReport(std::int32_t trackId, const Report& report)
{
    const std::lock_guard lock(mutex_);
    // The SELECT finds one track or none. An unknown id therefore inserts nothing and returns
    // false, where plain VALUES would raise a foreign key error.
    Statement insert(database_,
        "INSERT INTO reports (track_id, engine, count, time) SELECT id, ?2, ?3, ?4 FROM tracks WHERE id = ?1");
    insert.bind(1, trackId).bind(2, report.engine).bind(3, report.count).bind(4, report.time).step();
    return database_.changes() == 1;
}

std::vector<Report> Store::reports(std::int32_t trackId)
{
    const std::lock_guard lock(mutex_);
    // The id settles reports of the same second: of ids 4 and 5 with equal times, 5 comes first.
    Statement select(
        database_, "SELECT engine, count, time FROM reports WHERE track_id = ?1 ORDER BY time DESC, id DESC");
    select.bind(1, trackId);
    std::vector<Report> found;
    while (select.step())
        found.push_back({select.text(0), std::int32_t(select.integer(1)), select.integer(2)});
    return found;
}

} // namespace standin
