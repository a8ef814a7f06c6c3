#pragma once

#include "records.h"
#include "sqlite.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class Registration { registered, nameTaken, refused };

// The users, their tracks and the tracks' rank reports in one SQLite file. Every
// method may be called from any thread; texts are UTF-8, compared byte for byte.
// SQLite's own errors raise SqliteError.
class Store {
public:
    // Opens the file, creating it and its tables when missing.
    explicit Store(const std::string& path);

    // A new user, the password kept as a salted hash; refused for an empty name
    // or password.
    Registration addUser(std::string_view name, std::string_view password, std::string_view mail, std::int64_t now);
    // The user's id, when the name is known and the password is its own.
    std::optional<std::int32_t> login(std::string_view name, std::string_view password);

    // False when the user is unknown or already tracks the pair.
    bool addTrack(std::int32_t uid, std::string_view website, std::string_view keyword);
    // False when the user tracks no such pair; the track's reports go with it.
    bool deleteTrack(std::int32_t uid, std::string_view website, std::string_view keyword);
    // In the order they were added.
    std::vector<Track> tracks(std::int32_t uid);
    std::optional<Track> track(std::int32_t id);
    // Every website some user tracks with the keyword, in byte order, once each.
    std::vector<std::string> websitesTracking(std::string_view keyword);

    // False when there is no such track.
    bool addReport(std::int32_t trackId, const Report& report);
    // Newest first.
    std::vector<Report> reports(std::int32_t trackId);

private:
    std::mutex mutex_;
    Database database_;
};

} // namespace standin
