#include "invariant.h"

#include "inifile.h"
#include "userfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Writes need a folder: one of this process, in memory where the system has
// such a folder, removed when the run ends.
class Folder {
public:
    Folder()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "rankscout_fuzz_loginwrite.XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a folder for the user files");
        path_ = pattern;
    }
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void put(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out.flush()), "the earlier content goes into the file");
}

std::string content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A login stored as the main window stores it.
void writeLogin(const fs::path& path, std::int32_t uid, std::string_view name)
{
    IniFile file(path);
    file.writeInteger(userfile::kSection, userfile::kUid, uid);
    file.writeString(userfile::kSection, userfile::kUserName, name);
    file.writeInteger(userfile::kSection, userfile::kUidKey, userfile::checkValue(uid));
}

struct Login {
    std::int32_t uid;
    std::string name;
};

Login readLogin(const fs::path& path)
{
    const IniFile::Snapshot stored = IniFile(path).snapshot();
    return {stored.readInteger(userfile::kSection, userfile::kUid, 0),
        stored.readString(userfile::kSection, userfile::kUserName, "")};
}

// A name that a read gives back byte for byte: blanks at its ends, or a pair of
// quotes around it, are the file's own syntax.
bool readsVerbatim(std::string_view name)
{
    const bool quoted
        = name.size() >= 2 && name.front() == name.back() && (name.front() == '"' || name.front() == '\'');
    return !name.starts_with(' ') && !name.ends_with(' ') && !quoted;
}

} // namespace

// A login written over any earlier content, as four bytes of user id, a byte of
// name length, the name, and then the content. Besides faults: the login reads
// back with its check value, the name as it reads from a file that held nothing
// before, and byte for byte where the syntax allows; writing the same login
// again changes no byte, so no write lands a key where the reader misses it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Folder folder;
    const fs::path userFile = folder.path() / userfile::kFileName;
    const fs::path freshFile = folder.path() / "fresh.ini";

    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::int32_t uid = 1;
    if (input.size() >= sizeof uid) {
        std::memcpy(&uid, input.data(), sizeof uid);
        input.remove_prefix(sizeof uid);
    }
    std::string_view name;
    if (!input.empty()) {
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input.front()), input.size() - 1);
        name = input.substr(1, length);
        input.remove_prefix(1 + length);
    }

    put(userFile, input);
    writeLogin(userFile, uid, name);
    const std::string written = content(userFile);
    const Login stored = readLogin(userFile);
    require(stored.uid == uid, "the user id reads back");
    require(IniFile(userFile).readInteger(userfile::kSection, userfile::kUidKey, 0) == userfile::checkValue(uid),
        "the check value reads back");

    fs::remove(freshFile);
    writeLogin(freshFile, uid, name);
    require(stored.name == readLogin(freshFile).name, "the name reads back whatever the file held before");
    require(!readsVerbatim(name) || stored.name == name, "the name reads back byte for byte");

    writeLogin(userFile, uid, name);
    require(content(userFile) == written, "writing the same login again changes nothing");
    return 0;
}
