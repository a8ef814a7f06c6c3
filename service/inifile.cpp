#include "inifile.h"

#include "codepage.h"
#include "descriptor.h"
#include "errors.h"
#include "integer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A line of the content, as offsets into it: its text, then its line end, which
// the last line may lack. The reader and the writer split lines alike, so a
// write never lands a key where a read does not find it.
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;

    std::string_view text(std::string_view content) const { return content.substr(begin, textEnd - begin); }
    std::string_view lineEnd(std::string_view content) const { return content.substr(textEnd, end - textEnd); }
};

// The line that starts at an offset: it ends in LF, CR LF or a CR alone.
Line lineAt(std::string_view content, std::size_t begin)
{
    // Two memchr passes are much faster than a byte loop looking for both.
    const std::size_t lf = content.find('\n', begin);
    const std::size_t cr = content.substr(0, lf).find('\r', begin);
    const std::size_t textEnd = std::min(lf, cr);
    if (textEnd == std::string_view::npos)
        return {begin, content.size(), content.size()};
    std::size_t end = textEnd + 1;
    if (content[textEnd] == '\r' && end < content.size() && content[end] == '\n')
        ++end;
    return {begin, textEnd, end};
}

// Only code 32 counts as a blank, so a tab stays. The result is a view into text, empty when there
// is nothing but blanks.
std::string_view trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Names match whatever the case of their ASCII letters; a double-byte character
// matches only itself, although its second byte may look like a letter.
bool sameName(std::string_view a, std::string_view b)
{
    // Equal sizes keep the accesses to b below in range, since i moves through both names in step.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = cp936::characterLength(a.substr(i));
        if (length != cp936::characterLength(b.substr(i)))
            return false;
        if (length == 1) {
            const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
            if (fold(a[i]) != fold(b[i]))
                return false;
        } else if (a.substr(i, length) != b.substr(i, length)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The views point into the text given to parseLine, so an entry must not outlive that line or a
// change to it. Comments, blank lines and lines without a usable name are of kind other.
struct Entry {
    enum class Kind { other, section, key };
    Kind kind = Kind::other;
    std::string_view name;
    std::string_view value;
};

Entry parseLine(std::string_view text)
{
    const std::string_view line = trimBlanks(text);
    if (line.starts_with('[')) {
        // "]" can be the second byte of a double-byte character: step whole characters.
        std::size_t close = 1;
        while (close < line.size() && line[close] != ']')
            close += cp936::characterLength(line.substr(close));
        // A missing "]" is accepted: close then reaches the end, and "[abc" names the section abc.
        // Text after the "]" is dropped.
        return {Entry::Kind::section, trimBlanks(line.substr(1, close - 1)), {}};
    }
    if (line.starts_with(';'))
        return {};
    // "=" is never part of a double-byte character.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    const std::string_view name = trimBlanks(line.substr(0, equals));
    if (name.empty())
        return {};
    // The first "=" divides the line, so "a = b=c" has the name "a" and the value "b=c".
    return {Entry::Kind::key, name, trimBlanks(line.substr(equals + 1))};
}

// Where a key stands, as far as a read or a write of it needs to know.
struct KeyPlace {
    // The first section of the name.
    std::optional<Line> header;
    // The first key of the name in that section.
    std::optional<Line> key;
    // The section's last line that is not blank, or its header.
    Line last;
};

// One pass over the lines, up to the key or the end of its section.
KeyPlace findKey(std::string_view content, std::string_view section, std::string_view ident)
{
    KeyPlace place;
    for (std::size_t begin = 0; begin < content.size();) {
        const Line line = lineAt(content, begin);
        begin = line.end;
        const std::string_view text = line.text(content);
        const Entry entry = parseLine(text);
        if (!place.header) {
            if (entry.kind == Entry::Kind::section && sameName(entry.name, section))
                place.header = place.last = line;
            continue;
        }
        if (entry.kind == Entry::Kind::section)
            break;
        if (entry.kind == Entry::Kind::key && sameName(entry.name, ident)) {
            place.key = line;
            break;
        }
        if (!trimBlanks(text).empty())
            place.last = line;
    }
    return place;
}

// The characters that a value in double quotes writes after a backslash, and
// the letters that stand for them.
struct Escape {
    char character;
    char letter;
};
// Searched by character when writing and by letter when reading, so both directions share one
// table. The test in encodeValue for what needs quotes is separate and has to be kept in step with
// it.
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'\r', 'r'}, {'\n', 'n'}, {'\0', '0'}};

const Escape* escapeFor(char character)
{
    const auto* found = std::ranges::find(kEscapes, character, &Escape::character);
    return found == std::ranges::end(kEscapes) ? nullptr : found;
}

const Escape* escapeOfLetter(char letter)
{
    const auto* found = std::ranges::find(kEscapes, letter, &Escape::letter);
    return found == std::ranges::end(kEscapes) ? nullptr : found;
}

// Byte by byte, the second byte of a double-byte character included, so that a
// lone lead byte before an escape cannot join its backslash into a character.
std::string encodeValue(std::string_view value)
{
    // The length 3 is given because the literal holds a NUL, at which a plain conversion would
    // stop. A backslash alone does not call for quotes: C:\new is written as it stands and reads
    // back the same, because unescape runs only on text in double quotes.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
        return std::string(value);
    std::string encoded = "\"";
    for (const char c : value) {
        if (const Escape* escape = escapeFor(c))
            encoded.append({'\\', escape->letter});
        else
            encoded += c;
    }
    encoded += '"';
    return encoded;
}

std::string unescape(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash before an unlisted letter, or at the very end, is kept as an ordinary
        // character. After a match ++i skips the letter, so an escaped backslash followed by n
        // gives a backslash and an n, not a line feed.
        const Escape* escape = text[i] == '\\' && i + 1 < text.size() ? escapeOfLetter(text[i + 1]) : nullptr;
        if (escape) {
            value += escape->character;
            ++i;
        } else {
            value += text[i];
        }
    }
    return value;
}

std::string decodeValue(std::string_view raw)
{
    // The size check keeps a lone quote character from counting as both ends of a pair. Blanks
    // inside the quotes survive, as the trimming was done outside them; single quotes come off
    // without any escapes being read.
    if (raw.size() < 2 || raw.front() != raw.back() || (raw.front() != '"' && raw.front() != '\''))
        return std::string(raw);
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    return raw.front() == '"' ? unescape(inner) : std::string(inner);
}

// The line end the file uses already, or CR LF for a file without any.
std::string_view fileLineEnd(std::string_view content)
{
    const Line first = lineAt(content, 0);
    return first.end > first.textEnd ? first.lineEnd(content) : std::string_view("\r\n");
}

std::string setValue(std::string_view content, std::string_view section, std::string_view ident, std::string_view value)
{
    const std::string keyLine = std::string(ident) + "=" + encodeValue(value);
    const KeyPlace place = findKey(content, section, ident);
    std::string result;
    if (place.key) {
        // Where the key stands, keeping its line end.
        result.append(content.substr(0, place.key->begin)).append(keyLine).append(content.substr(place.key->textEnd));
        return result;
    }
    const std::string_view newline = fileLineEnd(content);
    if (!place.header) {
        result.append(content);
        if (!content.empty() && content.back() != '\n' && content.back() != '\r')
            result.append(newline);
        result.append("[").append(section).append("]").append(newline).append(keyLine).append(newline);
        return result;
    }
    // After the section's last line that is not blank, so that blank lines before
    // the next section stay where they are.
    const Line& last = place.last;
    if (last.end == last.textEnd) {
        // The file's last line, without an end of its own.
        result.append(content).append(newline).append(keyLine).append(newline);
        return result;
    }
    // Ending as that line ends: the line after it then starts as it did.
    result.append(content.substr(0, last.end)).append(keyLine).append(last.lineEnd(content));
    result.append(content.substr(last.end));
    return result;
}

struct FileContent {
    std::string bytes;
    mode_t mode = 0;
};

// What reading the file found when it gave no content.
enum class ReadFault { missing, refused };

// The bytes of a regular file. Anything else is refused before it is opened:
// opening a named pipe waits for a writer, and opening a device may act on it.
std::optional<FileContent> readFile(const fs::path& path, ReadFault* fault = nullptr)
{
    const auto refuse = [fault](ReadFault why) {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return refuse(errno == ENOENT ? ReadFault::missing : ReadFault::refused);
    if (!S_ISREG(status.st_mode))
        return refuse(ReadFault::refused);
    // Without waiting, and looked at again, for whatever has taken its place since.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid())
        return refuse(errno == ENOENT ? ReadFault::missing : ReadFault::refused);
    if (::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return refuse(ReadFault::refused);

    FileContent content;
    content.mode = status.st_mode & 07777;
    // Read in place, one allocation for a file that keeps its size meanwhile.
    std::string& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(file.fd(), bytes.data() + size, bytes.size() - size);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(ReadFault::refused);
        }
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return content;
}

// write may take just a part of the bytes, so the rest is offered again until none is left; a call
// interrupted by a signal is repeated. After false the file may be partly written, and replaceFile
// deletes it.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The name a new file bears for the moment between its write and its rename:
// "<file name>.<process id>.<serial>.tmp" beside the file.
fs::path temporaryName(const fs::path& path, pid_t pid, unsigned serial)
{
    fs::path temporary = path;
    temporary += "." + std::to_string(pid) + "." + std::to_string(serial) + ".tmp";
    return temporary;
}

// The process that named a temporary of the file, when the name is one.
std::optional<pid_t> temporaryOwner(std::string_view name, std::string_view fileName)
{
    if (!name.starts_with(fileName))
        return std::nullopt;
    name.remove_prefix(fileName.size());
    if (!name.starts_with('.') || !name.ends_with(".tmp"))
        return std::nullopt;
    name = name.substr(1, name.size() - 5);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto whole = [](std::string_view digits, auto& number) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        return error == std::errc() && end == digits.data() + digits.size();
    };
    pid_t pid = 0;
    unsigned serial = 0;
    if (!whole(name.substr(0, dot), pid) || !whole(name.substr(dot + 1), serial) || pid <= 0)
        return std::nullopt;
    return pid;
}

// A process killed between naming a temporary and renaming it leaves the
// temporary behind: those of processes that are gone are removed. One that a
// live process may still be writing stays.
void removeStaleTemporaries(const fs::path& folder, const std::string& fileName)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::optional<pid_t> owner = temporaryOwner(entry.path().filename().native(), fileName);
        if (owner && *owner != ::getpid() && ::kill(*owner, 0) != 0 && errno == ESRCH)
            ::unlink(entry.path().c_str());
    }
}

// Names a file beside the path with a temporary name that is free; create makes
// the name, and fails with EEXIST for one that is taken.
template <typename Create>
std::optional<fs::path> takeTemporaryName(const fs::path& path, const Create& create)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = temporaryName(path, ::getpid(), serial++);
        if (create(name))
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Syncs a folder, for the names in it to survive a power cut. As databases do
// for their journals, a file system that cannot sync a folder is no error: the
// file is in place already.
void syncFolder(const fs::path& folder)
{
    const FileDescriptor file(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (file.valid())
        ::fsync(file.fd());
}

// Replaces the file with the bytes through a new file beside it, so that the file
// is either as it was or complete, whatever stops the write, and leaves no other
// file behind. An existing file's permissions carry over.
bool replaceFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode)
{
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    removeStaleTemporaries(folder, path.filename().native());

    // The bytes go into a file without a name, which goes with the process
    // whenever that stops, and only the file written whole gets a name.
    FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    std::optional<fs::path> temporary;
    if (!file.valid()) {
        // A file system without such files: the temporary is named from the start.
        temporary = takeTemporaryName(path, [&file](const fs::path& name) {
            file = FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            return file.valid();
        });
        if (!temporary)
            return false;
    }
    const bool written
        = (!mode || ::fchmod(file.fd(), *mode) == 0) && writeAll(file.fd(), bytes) && ::fsync(file.fd()) == 0;
    if (written && !temporary) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
        temporary = takeTemporaryName(path, [&self](const fs::path& name) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
    }
    const bool replaced = written && temporary && file.close() && ::rename(temporary->c_str(), path.c_str()) == 0;
    if (!replaced) {
        if (temporary)
            ::unlink(temporary->c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace

std::string IniFile::Snapshot::readString(
    std::string_view section, std::string_view ident, std::string_view defaultValue) const
{
    const KeyPlace place = findKey(content_, section, ident);
    if (!place.key)
        return std::string(defaultValue);
    std::string value = decodeValue(parseLine(place.key->text(content_)).value);
    if (value.size() > kValueLimit)
        value.resize(kValueLimit);
    return value;
}

std::int32_t IniFile::Snapshot::readInteger(
    std::string_view section, std::string_view ident, std::int32_t defaultValue) const
{
    return ::readInteger(readString(section, ident, "")).value_or(defaultValue);
}

IniFile::IniFile(fs::path fileName) : fileName_(std::move(fileName)) {}

IniFile::Snapshot IniFile::snapshot() const
{
    std::optional<FileContent> content = readFile(fileName_);
    return Snapshot(content ? std::move(content->bytes) : std::string());
}

std::string IniFile::readString(std::string_view section, std::string_view ident, std::string_view defaultValue) const
{
    return snapshot().readString(section, ident, defaultValue);
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue) const
{
    return snapshot().readInteger(section, ident, defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view ident, std::string_view value)
{
    // Through a symbolic link, the file it names is the one to replace.
    std::error_code error;
    fs::path target = fs::canonical(fileName_, error);
    if (error)
        target = fileName_;

    ReadFault fault = ReadFault::refused;
    std::optional<FileContent> content = readFile(target, &fault);
    const bool fresh = !content && fault == ReadFault::missing;
    if (fresh)
        content.emplace();
    const bool written = content
        && replaceFile(target, setValue(content->bytes, section, ident, value),
            fresh ? std::nullopt : std::optional<mode_t>(content->mode));
    if (!written) {
        fs::path shown = fs::absolute(fileName_, error);
        if (error)
            shown = fileName_;
        throw EIniFileException("Unable to write to " + cp936::fromUtf8(shown.string()));
    }
}

void IniFile::writeInteger(std::string_view section, std::string_view ident, std::int32_t value)
{
    writeString(section, ident, std::to_string(value));
}
