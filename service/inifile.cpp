/*
 * Handles one key per call by loading the whole file, cutting it into lines that keep their own
 * line ends, and parsing those lines anew for each lookup; nothing is cached between calls. A read
 * goes from the file's bytes to the section's range of lines, then to the key's line, whose value
 * is unquoted last. A write follows the same path in memory, changes or inserts just the lines it
 * must, joins them again and puts the result in the file's place by a rename.
 */
#include "inifile.h"

#include "codepage.h"
#include "descriptor.h"
#include "errors.h"
#include "integer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line of the file: its text, and its line end, which the last line may lack.
struct Line {
    std::string text;
    std::string end;
};

// Keeps every byte, so joinLines gives the content back. "a\r\nb" becomes {"a", "\r\n"} and {"b",
// ""}; empty content gives no lines, and a line end at the very end starts no further line.
std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    while (!content.empty()) {
        const std::size_t lf = content.find('\n');
        std::string_view text = content.substr(0, lf);
        content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
        std::string end = lf == std::string_view::npos ? "" : "\n";
        if (text.ends_with('\r')) {
            text.remove_suffix(1);
            end.insert(0, 1, '\r');
        }
        lines.push_back({std::string(text), std::move(end)});
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines)
{
    std::string content;
    for (const Line& line : lines)
        content.append(line.text).append(line.end);
    return content;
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

bool isSection(const Line& line, std::string_view section)
{
    const Entry entry = parseLine(line.text);
    return entry.kind == Entry::Kind::section && sameName(entry.name, section);
}

bool isKey(const Line& line, std::string_view ident)
{
    const Entry entry = parseLine(line.text);
    return entry.kind == Entry::Kind::key && sameName(entry.name, ident);
}

bool isSectionLine(const Line& line)
{
    return parseLine(line.text).kind == Entry::Kind::section;
}

// Where a section's lines are: its header, and one past its last line.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

// The range runs to the next section header of whatever name, or to the end of the file. For the
// lines "[A]", "k=1", "[B]" and the name "a" it is header 0, end 2.
std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isSection(lines[i], section))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !isSectionLine(lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// Stays inside the range, so a key of the same name in another section is not found. The index
// returned counts from the start of lines, not of the section.
std::optional<std::size_t> findKey(const std::vector<Line>& lines, SectionRange range, std::string_view ident)
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (isKey(lines[i], ident))
            return i;
    }
    return std::nullopt;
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
std::string lineEnd(const std::vector<Line>& lines)
{
    for (const Line& line : lines) {
        if (!line.end.empty())
            return line.end;
    }
    return "\r\n";
}

// Works on bytes in memory and touches no file, so the caller can put the result in place in one
// step.
std::string setValue(std::string_view content, std::string_view section, std::string_view ident, std::string_view value)
{
    std::vector<Line> lines = splitLines(content);
    const std::string newline = lineEnd(lines);
    std::string keyLine = std::string(ident) + "=" + encodeValue(value);

    const std::optional<SectionRange> range = findSection(lines, section);
    if (!range) {
        // Without this the new header would be glued to an unterminated last line and not be found
        // as a section.
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = newline;
        lines.push_back({"[" + std::string(section) + "]", newline});
        lines.push_back({std::move(keyLine), newline});
        return joinLines(lines);
    }
    if (const std::optional<std::size_t> key = findKey(lines, *range, ident)) {
        // The line keeps its own end, but the name takes the caller's spelling and blanks around
        // "=" go.
        lines[*key].text = std::move(keyLine);
        return joinLines(lines);
    }
    // After the section's last line that is not blank, so that blank lines before
    // the next section stay where they are.
    std::size_t last = range->end - 1;
    // With the header at 0, a key at 1 and blank lines at 2 and 3, last goes from 3 to 1 and the
    // new line lands at 2. The header stops the walk, so a section without keys gets its first one
    // right below it.
    while (last > range->header && trimBlanks(lines[last].text).empty())
        --last;
    if (lines[last].end.empty())
        lines[last].end = newline;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{std::move(keyLine), newline});
    return joinLines(lines);
}

struct FileContent {
    std::string bytes;
    mode_t mode = 0;
};

// The bytes of a regular file; an error for anything else.
std::optional<FileContent> readFile(const std::filesystem::path& path, std::error_code& error)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    // Opening a directory for reading succeeds, so the type is checked on the open descriptor. The
    // code set here differs from no_such_file_or_directory, which keeps writeString from taking
    // such a path for a new file.
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    FileContent content;
    // Keeps the permission bits and drops the file type, which replaceFile has no use for.
    content.mode = status.st_mode & 07777;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error.assign(errno, std::generic_category());
            return std::nullopt;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(n));
    }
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

// Replaces the file with the bytes through a new file beside it, so that the file
// is either as it was or complete, whatever stops the write. An existing file's
// permissions carry over.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, std::optional<mode_t> mode)
{
    // Shared by all calls in the process, so that threads writing at once get different names; the
    // process id keeps processes apart.
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path;
        temporary += "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
        // O_EXCL refuses a name that exists, so no other file is overwritten; the next serial is
        // tried instead. The name lies in the target's own folder because rename does not work
        // across file systems.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    FileDescriptor file(fd);
    if (!file.valid())
        return false;
    // The order matters, and the first failure ends the chain. fchmod restores the exact old mode,
    // which the umask may have narrowed at open. fsync comes before rename so that a crash cannot
    // leave the real name on incomplete bytes.
    const bool written = (!mode || ::fchmod(file.fd(), *mode) == 0) && writeAll(file.fd(), bytes)
        && ::fsync(file.fd()) == 0 && file.close() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::readString(std::string_view section, std::string_view ident, std::string_view defaultValue) const
{
    std::error_code error;
    // Any failure to read gives the default, not just a missing file.
    const std::optional<FileContent> content = readFile(fileName_, error);
    if (!content)
        return std::string(defaultValue);
    const std::vector<Line> lines = splitLines(content->bytes);
    const std::optional<SectionRange> range = findSection(lines, section);
    if (!range)
        return std::string(defaultValue);
    const std::optional<std::size_t> key = findKey(lines, *range, ident);
    if (!key)
        return std::string(defaultValue);
    std::string value = decodeValue(parseLine(lines[*key].text).value);
    // The limit counts decoded bytes: the enclosing quotes and the escapes are already resolved
    // here.
    if (value.size() > kValueLimit)
        value.resize(kValueLimit);
    return value;
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue) const
{
    // The leading "::" picks the free function, which the member of the same name would otherwise
    // hide.
    return ::readInteger(readString(section, ident, "")).value_or(defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view ident, std::string_view value)
{
    // Through a symbolic link, the file it names is the one to replace.
    std::error_code error;
    // Renaming onto the link itself would turn it into a regular file. canonical fails for a file
    // that does not exist yet, and the name as given then serves.
    std::filesystem::path target = std::filesystem::canonical(fileName_, error);
    if (error)
        target = fileName_;

    error.clear();
    std::optional<FileContent> content = readFile(target, error);
    // Only a missing file counts as empty. After any other read error content stays unset and
    // nothing is written; otherwise a file that merely could not be read would be replaced by one
    // holding a single key.
    const bool fresh = !content && error == std::errc::no_such_file_or_directory;
    if (fresh)
        content.emplace();
    const bool written = content
        && replaceFile(target, setValue(content->bytes, section, ident, value),
            fresh ? std::nullopt : std::optional<mode_t>(content->mode));
    if (!written) {
        std::filesystem::path shown = std::filesystem::absolute(fileName_, error);
        if (error)
            shown = fileName_;
        throw EIniFileException("Unable to write to " + cp936::fromUtf8(shown.string()));
    }
}

void IniFile::writeInteger(std::string_view section, std::string_view ident, std::int32_t value)
{
    writeString(section, ident, std::to_string(value));
}
