#include "casename.h"
#include "errors.h"
#include "inifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with everything in it afterwards.
class IniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six trailing X characters in place, so the pattern has to be a
        // mutable string and holds the folder's real name only after the call.
        std::string pattern = (fs::temp_directory_path() / "inifile_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Only the name is set here; no file exists until a test makes one.
        path = folder / "user.ini";
    }

    void TearDown() override { fs::remove_all(folder); }

    // The temporary stream closes at the end of the statement, so the bytes have reached the file
    // before the test goes on.
    void put(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }

    // A file that cannot be opened gives an empty string, just like an empty file, so existence
    // has to be checked separately.
    std::string bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
    fs::path path;
};

TEST_F(IniFileTest, ReadingAMissingFileGivesTheDefaultsAndCreatesNothing)
{
    const IniFile file(path);
    EXPECT_EQ(file.readString("user", "username", "nobody"), "nobody");
    EXPECT_EQ(file.readInteger("user", "uid", -3), -3);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFileTest, ReadingAFolderGivesTheDefaults)
{
    fs::create_directory(path);
    EXPECT_EQ(IniFile(path).readString("user", "uid", "none"), "none");
}

struct ReadCase {
    const char* name;
    std::string content;
    std::string section;
    std::string key;
    std::string value; // "<default>" when the key should not be found
    // googletest finds PrintTo by argument-dependent lookup; printing the name alone keeps control
    // and double-byte characters out of the test output.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class IniRead : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FindsTheKeyOfItsSection)
{
    put(GetParam().content);
    const std::string before = bytes();
    // No case stores the text "<default>", so getting it back means the key was not found, while
    // an empty string means it was found without a value.
    EXPECT_EQ(IniFile(path).readString(GetParam().section, GetParam().key, "<default>"), GetParam().value);
    EXPECT_EQ(bytes(), before);
}

const ReadCase kReadCases[] = {
    {"Plain", "[user]\r\nuid=5\r\n", "user", "uid", "5"},
    {"LineFeedsOnly", "[user]\nuid=5\n", "user", "uid", "5"},
    {"NoLineEndAtTheEnd", "[user]\r\nuid=5", "user", "uid", "5"},
    {"NamesIgnoreLetterCase", "[USER]\r\nUid=5\r\n", "user", "uid", "5"},
    {"BlanksAroundNamesAndValue", "  [ user ]  \r\n  uid  =  5 6  \r\n", "user", "uid", "5 6"},
    {"EmptyValueIsNoDefault", "[user]\r\nuid=\r\n", "user", "uid", ""},
    {"ValueHoldsEquals", "[user]\r\nusername=a=b\r\n", "user", "username", "a=b"},
    {"DoubleQuotesGo", "[user]\r\nusername=\" a b \"\r\n", "user", "username", " a b "},
    {"SingleQuotesGo", "[user]\r\nusername='a\\nb'\r\n", "user", "username", "a\\nb"},
    {"UnpairedQuotesStay", "[user]\r\nusername=\"ab'\r\n", "user", "username", "\"ab'"},
    {"LoneQuoteStays", "[user]\r\nusername=\"\r\n", "user", "username", "\""},
    {"EscapesInDoubleQuotes", "[user]\r\nusername=\"a\\r\\nb\\\\c\\qd\"\r\n", "user", "username", "a\r\nb\\c\\qd"},
    {"NulEscape", "[user]\r\nusername=\"a\\0b\"\r\n", "user", "username", std::string("a\0b", 3)},
    {"CommentLine", "[user]\r\n;uid=9\r\n", "user", "uid", "<default>"},
    {"KeyOfAnotherSection", "[other]\r\nuid=9\r\n[user]\r\nname=x\r\n", "user", "uid", "<default>"},
    {"KeyBeforeAnySection", "uid=9\r\n[user]\r\n", "user", "uid", "<default>"},
    {"MissingSection", "[other]\r\nuid=9\r\n", "user", "uid", "<default>"},
    {"FirstSectionAndKeyCount", "[user]\r\nuid=1\r\nuid=2\r\n[user]\r\nuid=3\r\n", "user", "uid", "1"},
    {"LineWithoutEqualsIsNoKey", "[user]\r\nuid\r\n", "user", "uid", "<default>"},
    {"CarriageReturnsOnly", "[other]\ruid=9\r[user]\ruid=5\r", "user", "uid", "5"},
    {"MixedLineEnds", "[user]\r\nname=x\ruid=5\n", "user", "uid", "5"},
    {"CarriageReturnBeforeASection", "[user]\rname=x\r\r[next]\ruid=5\r", "user", "uid", "<default>"},
    {"DoubleByteBracketInSectionName", "[\x81]]\r\nk=v\r\n", "\x81]", "k", "v"},
    {"DoubleByteLetterKeepsItsCase",
        "[user]\r\n\x81"
        "a=v\r\n",
        "user",
        "\x81"
        "A",
        "<default>"},
};

INSTANTIATE_TEST_SUITE_P(Syntax, IniRead, testing::ValuesIn(kReadCases), CaseName());

TEST_F(IniFileTest, ALongValueComesBackCut)
{
    // The case needs kValueLimit to be below 3000; the read then returns the first kValueLimit
    // characters and raises nothing.
    put("[user]\r\nusername=" + std::string(3000, 'n') + "\r\n");
    EXPECT_EQ(IniFile(path).readString("user", "username", ""), std::string(IniFile::kValueLimit, 'n'));
}

TEST_F(IniFileTest, ANewFileHoldsTheSectionThenTheKeysInOrder)
{
    IniFile file(path);
    file.writeInteger("user", "uid", -42);
    file.writeString("user", "username", "");
    file.writeInteger("user", "uidkey", 7);
    EXPECT_EQ(bytes(), "[user]\r\nuid=-42\r\nusername=\r\nuidkey=7\r\n");
}

TEST_F(IniFileTest, WritingChangesOnlyTheKeyItWrites)
{
    put("; kept as it is\n"
        "[other]\n"
        "uid = 99\n"
        "\n"
        "[User]\n"
        "  UID = 1  \n"
        "; about the user\n"
        "\n"
        "\n"
        "[last]\n"
        "x=1");
    // This mode withholds reading from others, unlike the 0644 a new file gets under the common
    // umask 022, so a write that lost the old mode would show.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    IniFile file(path);
    file.writeInteger("user", "uid", 123);
    file.writeString("user", "username", "name");
    file.writeString("missing", "key", "value");
    // The header keeps its spelling, but the key line is rewritten whole, without its blanks and
    // with the caller's spelling of the name. The new key goes after the section's last line that
    // is not empty, ahead of the two empty ones. "x=1" gains the line end it lacked before the
    // missing section is appended, and added lines end in LF like the rest.
    EXPECT_EQ(bytes(),
        "; kept as it is\n"
        "[other]\n"
        "uid = 99\n"
        "\n"
        "[User]\n"
        "uid=123\n"
        "; about the user\n"
        "username=name\n"
        "\n"
        "\n"
        "[last]\n"
        "x=1\n"
        "[missing]\n"
        "key=value\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file left behind";
}

TEST_F(IniFileTest, WritingThroughALinkChangesTheFileItNames)
{
    const fs::path target = folder / "target.ini";
    std::ofstream(target, std::ios::binary) << "[user]\r\nuid=1\r\n";
    fs::create_symlink(target, path);
    IniFile(path).writeInteger("user", "uid", 2);
    // A write that put a new file in place of the link would fail here; bytes() then follows the
    // link and so reads the target.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(bytes(), "[user]\r\nuid=2\r\n");
}

TEST_F(IniFileTest, ASnapshotReadsTheFileOnce)
{
    put("[user]\r\nuid=1\r\nusername=li\r\n");
    const IniFile file(path);
    const IniFile::Snapshot snapshot = file.snapshot();
    put("[user]\r\nuid=2\r\n");
    EXPECT_EQ(snapshot.readInteger("user", "uid", 0), 1);
    EXPECT_EQ(snapshot.readString("user", "username", ""), "li");
    EXPECT_EQ(snapshot.readString("user", "missing", "none"), "none");
    EXPECT_EQ(file.readInteger("user", "uid", 0), 2);
}

struct WriteCase {
    const char* name;
    std::string before;
    std::string after;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class IniWrite : public IniFileTest, public testing::WithParamInterface<WriteCase> {};

// A login's three keys, written over a file whose lines end in any way: the
// other lines keep their own ends, the keys read back, and writing them again
// changes nothing.
TEST_P(IniWrite, KeepsEveryOtherLineAsItEnds)
{
    put(GetParam().before);
    const auto writeLogin = [this] {
        IniFile file(path);
        file.writeInteger("user", "uid", 7);
        file.writeString("user", "username", "li");
        file.writeInteger("user", "uidkey", 9);
    };
    writeLogin();
    EXPECT_EQ(bytes(), GetParam().after);
    const IniFile::Snapshot stored = IniFile(path).snapshot();
    EXPECT_EQ(stored.readInteger("user", "uid", 0), 7);
    EXPECT_EQ(stored.readString("user", "username", ""), "li");
    EXPECT_EQ(stored.readInteger("user", "uidkey", 0), 9);
    writeLogin();
    EXPECT_EQ(bytes(), GetParam().after);
}

const WriteCase kWriteCases[] = {
    {"CarriageReturnsOnly", "[other]\rk=1\r[user]\ruid=1\r\r[last]\rx=2",
        "[other]\rk=1\r[user]\ruid=7\rusername=li\ruidkey=9\r\r[last]\rx=2"},
    {"LoneCarriageReturn", "\r", "\r[user]\ruid=7\rusername=li\ruidkey=9\r"},
    {"LineFeedThenCarriageReturn", "\n\r", "\n\r[user]\nuid=7\nusername=li\nuidkey=9\n"},
    {"NoEndAfterTheKey", "[user]\ruid=1", "[user]\ruid=7\rusername=li\ruidkey=9\r"},
    // After a line that ends in LF, a new line ending in a lone CR would take
    // the blank line's LF as its own.
    {"NewLinesEndAsTheLineBefore", "x\r[user]\n\n[next]\r\n", "x\r[user]\nuid=7\nusername=li\nuidkey=9\n\n[next]\r\n"},
    {"MixedLineEnds", "[user]\r\nuid=1\nname=x\r[next]\r\n",
        "[user]\r\nuid=7\nname=x\rusername=li\ruidkey=9\r[next]\r\n"},
};

INSTANTIATE_TEST_SUITE_P(LineEnds, IniWrite, testing::ValuesIn(kWriteCases), CaseName());

struct RoundTripCase {
    const char* name;
    std::string value;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class IniRoundTrip : public IniFileTest, public testing::WithParamInterface<RoundTripCase> {};

// A value written reads back the same, and adds exactly one line, whatever it holds.
TEST_P(IniRoundTrip, ReadsBackWhatWasWritten)
{
    put("[user]\r\nuid=1\r\n[next]\r\nuid=2\r\n");
    IniFile file(path);
    file.writeString("user", "username", GetParam().value);
    EXPECT_EQ(file.readString("user", "username", "<default>"), GetParam().value);
    // The starting text has four line feeds, so five means that the new key took one line even if
    // its value holds line breaks.
    EXPECT_EQ(std::ranges::count(bytes(), '\n'), 5);
    EXPECT_EQ(file.readString("user", "uid", ""), "1");
    EXPECT_EQ(file.readString("next", "uid", ""), "2");
}

// Written raw, LineBreakThenSection would open a second section with a uid of its own. In
// DoubleByteBackslashBeforeLineFeed the backslash is the second byte of a character and must not
// pass for the start of an escape. The last case shows that the limit applies to the decoded
// value, not to its longer form in the file.
const RoundTripCase kRoundTripCases[] = {
    {"Plain", "alice"},
    {"Chinese", "\xD5\xC5\xC8\xFD"},
    {"InnerBlanksAndQuotes", "a \"b\" 'c' d"},
    {"TabsAtTheEnds", "\tname\t"},
    {"EqualsAndBrackets", "[a]=b"},
    {"LooksLikeAComment", ";name"},
    {"Backslashes", "a\\nb\\\\"},
    {"LineFeed", "first\nsecond"},
    {"CarriageReturn", "first\rsecond"},
    {"LineBreakThenSection", "x\r\n[user]\r\nuid=666"},
    {"Nul", std::string("a\0b", 3)},
    {"DoubleByteBackslashBeforeLineFeed", "\x81\\\nx"},
    {"LeadByteBeforeLineFeed", "\x81\nx"},
    {"LongestValue", std::string(IniFile::kValueLimit, 'n')},
    {"LongestValueWithLineBreaks", std::string(IniFile::kValueLimit - 1, '\n') + "x"},
};

INSTANTIATE_TEST_SUITE_P(Values, IniRoundTrip, testing::ValuesIn(kRoundTripCases), CaseName());

// Nothing but a regular file is read or written: a named pipe would stop the
// program until something writes into it, a device would take the write.
TEST_F(IniFileTest, ARefusedWriteNamesTheFileAndChangesNothing)
{
    const fs::path missingFolder = folder / "missing" / "user.ini";
    const fs::path pipe = folder / "pipe.ini";
    const fs::path device = folder / "device.ini";
    fs::create_directory(path);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", device);
    for (const fs::path& unwritable : {path, missingFolder, pipe, device}) {
        EXPECT_EQ(IniFile(unwritable).readString("user", "uid", "none"), "none") << unwritable;
        try {
            IniFile(unwritable).writeString("user", "uid", "1");
            ADD_FAILURE() << "no error for " << unwritable;
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.message(), "Unable to write to " + unwritable.string());
        }
    }
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(fs::read_symlink(device), "/dev/null");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "a file left behind";
}

// A writer killed at any moment leaves the file whole, and no temporary of its
// own survives the next write.
TEST_F(IniFileTest, AKilledWriteLeavesNoFileBehind)
{
    put("[user]\r\nuid=1\r\n");
    std::mt19937 random(12345);
    for (int trial = 0; trial < 100; ++trial) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // This test's process runs no other thread, so the child may go on
            // as the parent would.
            for (std::int32_t uid = 2;; ++uid) {
                try {
                    IniFile(path).writeInteger("user", "uid", uid);
                } catch (const EIniFileException&) {
                    ::_exit(1);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 3000)(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
    }
    EXPECT_GT(IniFile(path).readInteger("user", "uid", 0), 0);
    IniFile(path).writeInteger("user", "uid", 1);
    EXPECT_EQ(bytes(), "[user]\r\nuid=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file left behind";
}

} // namespace
