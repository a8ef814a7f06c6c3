/*
 * Tests the store on a real database file: accounts, tracks, rank reports and what remains after
 * reopening. Most checks go through the store's own methods. Where these could not show what is
 * really kept, a second connection reads the tables themselves. A track needs a registered user
 * and a report needs a track, so the tests build their data in that order.
 */
#include "sqlite.h"
#include "store.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace standin;

constexpr std::int64_t kNow = 1714521600;

class StoreTest : public testing::Test {
protected:
    // Registers a user with the password "secret" and returns the id, which only login gives. A
    // failed login yields 0, which the tests take for no user's id.
    std::int32_t registered(const std::string& name)
    {
        EXPECT_EQ(store.addUser(name, "secret", name + "@example.com", kNow), Registration::registered);
        return store.login(name, "secret").value_or(0);
    }

    TempFolder folder;
    // Declared between folder and store because it is made from the one and needed by the other;
    // tests also open the same file by it.
    const std::string path = folder.file("standin.db");
    Store store{path};
};

TEST_F(StoreTest, LogsInWithThePasswordKeptOnlyAsASaltedHash)
{
    ASSERT_EQ(store.addUser("张三", "密码 1", "zhang@example.com", kNow), Registration::registered);
    ASSERT_EQ(store.addUser("李四", "密码 1", "li@example.com", kNow), Registration::registered);
    const std::optional<std::int32_t> uid = store.login("张三", "密码 1");
    ASSERT_TRUE(uid);
    EXPECT_GT(*uid, 0);
    // Equal passwords must not lead to the same account.
    EXPECT_NE(store.login("李四", "密码 1"), uid);

    // A second connection to the file the store has open, since the store itself gives out no
    // hashes.
    Database file(path);
    Statement select(file, "SELECT password_hash FROM users ORDER BY id");
    std::vector<std::string> hashes;
    while (select.step())
        hashes.push_back(select.text(0));
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].find("密码"), std::string::npos);
    // Encoded Argon2 hashes begin with this text, followed by variant, parameters and salt.
    EXPECT_EQ(hashes[0].rfind("$argon2", 0), 0u) << hashes[0];
    // The same password, salted apart.
    EXPECT_NE(hashes[0], hashes[1]);
}

TEST_F(StoreTest, RefusesAWrongPasswordAndAnyNameButTheOneRegistered)
{
    ASSERT_EQ(store.addUser("Zhang", "secret", "", kNow), Registration::registered);
    EXPECT_TRUE(store.login("Zhang", "secret"));
    // Another case, a blank at either end, a shortened name and an empty one: none may be folded
    // or trimmed into a match.
    for (const char* name : {"zhang", " Zhang", "Zhang ", "Zhan", ""})
        EXPECT_EQ(store.login(name, "secret"), std::nullopt) << name;
    for (const char* password : {"Secret", "secret ", "", "secre"})
        EXPECT_EQ(store.login("Zhang", password), std::nullopt) << password;
}

TEST_F(StoreTest, RegistersANameOnceAndNeitherAnEmptyNameNorPassword)
{
    EXPECT_EQ(store.addUser("Zhang", "secret", "a@b", kNow), Registration::registered);
    EXPECT_EQ(store.addUser("Zhang", "other", "c@d", kNow), Registration::nameTaken);
    // Names differ by case, so this is a second account.
    EXPECT_EQ(store.addUser("zhang", "other", "c@d", kNow), Registration::registered);
    EXPECT_EQ(store.addUser("", "secret", "a@b", kNow), Registration::refused);
    EXPECT_EQ(store.addUser("Wang", "", "a@b", kNow), Registration::refused);
    // The refused registration must not have replaced the first password.
    EXPECT_EQ(store.login("Zhang", "other"), std::nullopt);
}

TEST_F(StoreTest, KeepsEachUsersTracksInTheOrderAdded)
{
    const std::int32_t zhang = registered("zhang");
    const std::int32_t li = registered("li");
    // Added before "a.cn", so that the order added differs from the alphabetical one.
    EXPECT_TRUE(store.addTrack(zhang, "b.cn", "网址导航"));
    EXPECT_TRUE(store.addTrack(zhang, "a.cn", "网址导航"));
    EXPECT_TRUE(store.addTrack(zhang, "a.cn", "其他"));
    // The same pair again, and for a user nobody registered.
    EXPECT_FALSE(store.addTrack(zhang, "a.cn", "网址导航"));
    // Ids are positive, so this sum is above both: with 1 and 2 it is 4, which nobody has.
    EXPECT_FALSE(store.addTrack(zhang + li + 1, "c.cn", "网址导航"));
    // Another user's tracks are their own.
    EXPECT_TRUE(store.addTrack(li, "a.cn", "网址导航"));

    std::vector<Track> tracks = store.tracks(zhang);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].website, "b.cn");
    EXPECT_EQ(tracks[1].website, "a.cn");
    EXPECT_EQ(tracks[2].keyword, "其他");
    EXPECT_EQ(store.track(tracks[1].id), tracks[1]);

    // A pair added again after its deletion comes last, under a new id.
    EXPECT_TRUE(store.deleteTrack(zhang, "b.cn", "网址导航"));
    EXPECT_TRUE(store.addTrack(zhang, "b.cn", "网址导航"));
    const std::vector<Track> after = store.tracks(zhang);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].website, "b.cn");
    // The old id must lead nowhere, or a report sent late for the deleted track would land on the
    // new one.
    EXPECT_NE(after[2].id, tracks[0].id);
    EXPECT_EQ(store.track(tracks[0].id), std::nullopt);

    EXPECT_EQ(store.tracks(li).size(), 1u);
    EXPECT_TRUE(store.tracks(zhang + li + 1).empty());
}

TEST_F(StoreTest, DeletesOnlyAPairTheUserTracks)
{
    const std::int32_t zhang = registered("zhang");
    const std::int32_t li = registered("li");
    ASSERT_TRUE(store.addTrack(zhang, "a.cn", "网址导航"));
    // The pair exists, but under the other user. The next two fail on the case of a letter and on
    // a keyword that is only the beginning of the tracked one.
    EXPECT_FALSE(store.deleteTrack(li, "a.cn", "网址导航"));
    EXPECT_FALSE(store.deleteTrack(zhang, "A.cn", "网址导航"));
    EXPECT_FALSE(store.deleteTrack(zhang, "a.cn", "网址"));
    EXPECT_TRUE(store.deleteTrack(zhang, "a.cn", "网址导航"));
    EXPECT_FALSE(store.deleteTrack(zhang, "a.cn", "网址导航"));
}

TEST_F(StoreTest, ListsReportsNewestFirstAndDeletesThemWithTheirTrack)
{
    const std::int32_t zhang = registered("zhang");
    ASSERT_TRUE(store.addTrack(zhang, "a.cn", "网址导航"));
    const std::int32_t id = store.tracks(zhang).at(0).id;
    // The times are added out of order, 0, 60 and 30 seconds, so the list below can only come from
    // sorting by time, not from the order of adding.
    EXPECT_TRUE(store.addReport(id, {"google", 12, kNow}));
    EXPECT_TRUE(store.addReport(id, {"baidu", 200, kNow + 60}));
    EXPECT_TRUE(store.addReport(id, {"google", 9, kNow + 30}));
    // The only track is the one with this id, so the next id has none to report on.
    EXPECT_FALSE(store.addReport(id + 1, {"google", 1, kNow}));

    EXPECT_EQ(store.reports(id),
        (std::vector<Report>{{"baidu", 200, kNow + 60}, {"google", 9, kNow + 30}, {"google", 12, kNow}}));
    ASSERT_TRUE(store.deleteTrack(zhang, "a.cn", "网址导航"));
    EXPECT_TRUE(store.reports(id).empty());

    // An empty list for a deleted track does not prove that its rows are gone, so they are counted
    // in the table itself.
    Database file(path);
    Statement count(file, "SELECT COUNT(*) FROM reports");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 0);
}

TEST_F(StoreTest, FindsTheWebsitesTrackedWithAKeywordOnceEachInByteOrder)
{
    const std::int32_t zhang = registered("zhang");
    const std::int32_t li = registered("li");
    ASSERT_TRUE(store.addTrack(zhang, "b.cn", "网址导航"));
    ASSERT_TRUE(store.addTrack(li, "b.cn", "网址导航"));
    ASSERT_TRUE(store.addTrack(li, "B.cn", "网址导航"));
    ASSERT_TRUE(store.addTrack(li, "a.cn", "网址导航 "));
    ASSERT_TRUE(store.addTrack(zhang, "中.cn", "网址导航"));
    // "B" is 0x42, "b" 0x62, and "中" begins with 0xE4 in UTF-8, hence this order. Two users track
    // "b.cn", yet it appears once; "a.cn" is absent because its keyword ends in a blank and so is
    // a different one.
    EXPECT_EQ(store.websitesTracking("网址导航"), (std::vector<std::string>{"B.cn", "b.cn", "中.cn"}));
    EXPECT_TRUE(store.websitesTracking("网址").empty());
}

TEST_F(StoreTest, KeepsEverythingInTheFileForTheNextStart)
{
    const std::int32_t zhang = registered("zhang");
    ASSERT_TRUE(store.addTrack(zhang, "a.cn", "网址导航"));
    // Opened on a file that already has its tables and rows: it must take them over, not start
    // afresh.
    Store reopened(path);
    EXPECT_EQ(reopened.login("zhang", "secret"), zhang);
    EXPECT_EQ(reopened.tracks(zhang).size(), 1u);
}

// Stands outside the fixture, as no working store is wanted here.
TEST(StoreFile, RefusesAFileThatIsNoDatabaseAndAMissingFolder)
{
    TempFolder folder;
    const std::string text = folder.file("notes.txt");
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the store opens it.
    std::ofstream(text) << "not a database, but long enough to be read as a header of one\n";
    EXPECT_THROW(Store{text}, SqliteError);
    // SQLite creates a missing file, but not the folder it would lie in.
    EXPECT_THROW(Store{folder.file("missing/standin.db")}, SqliteError);
}

} // namespace
