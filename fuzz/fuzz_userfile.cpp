#include "invariant.h"

#include "checkvalue.h"
#include "descriptor.h"
#include "inifile.h"
#include "integer.h"
#include "userfile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// IniFile reads only from a path: each input becomes the content of one file
// of this process. The file lives in memory, named through /proc, so that an
// input costs no write to disk, and it goes when the process ends.
class UserFile {
public:
    UserFile() : fd_(::memfd_create("rankscout_fuzz_userfile", MFD_CLOEXEC))
    {
        require(fd_.valid(), "a file in memory for the input");
        path_ = "/proc/self/fd/" + std::to_string(fd_.fd());
    }

    const std::filesystem::path& path() const { return path_; }

    void put(std::string_view bytes) const
    {
        require(::ftruncate(fd_.fd(), 0) == 0, "the file in memory empties");
        for (off_t offset = 0; !bytes.empty();) {
            const ssize_t written = ::pwrite(fd_.fd(), bytes.data(), bytes.size(), offset);
            require(written > 0, "the input goes into the file in memory");
            offset += written;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    std::string bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    FileDescriptor fd_;
    std::filesystem::path path_;
};

} // namespace

// The user file's content, read as the main window reads the login state.
// Besides faults: reading leaves the file as it was, a value is never longer
// than the limit, an integer key is its text as readInteger takes it, a key
// read on its own is the key of the one read of all three, and the
// check value compared with the stored one is a remainder by the modulus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const UserFile userFile;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    userFile.put(content);

    const IniFile file(userFile.path());
    const IniFile::Snapshot stored = file.snapshot();
    const std::int32_t uid = stored.readInteger(userfile::kSection, userfile::kUid, 0);
    const std::string userName = stored.readString(userfile::kSection, userfile::kUserName, "");
    const std::int32_t uidKey = stored.readInteger(userfile::kSection, userfile::kUidKey, 0);
    const std::int32_t check = userfile::checkValue(uid);

    const auto textAsInteger
        = [&file](const char* key) { return readInteger(file.readString(userfile::kSection, key, "")).value_or(0); };
    require(userName.size() <= IniFile::kValueLimit, "a value is cut to the limit");
    require(uid == textAsInteger(userfile::kUid) && uidKey == textAsInteger(userfile::kUidKey),
        "an integer key reads as its text");
    require(check > -userfile::kCheckModulus && check < userfile::kCheckModulus, "the check value is a remainder");
    require(userFile.bytes() == content, "reading leaves the file as it was");
    return 0;
}
