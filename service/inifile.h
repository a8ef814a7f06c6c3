#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

// A private-profile (ini) file of code page 936 text: a "[section]" line, then one
// "key=value" line per key, and so on for every section.
//
// Reading never writes or creates the file: a missing file, section or key gives
// the default, and so does a path that names anything but a regular file (a
// folder, a named pipe, a device), which is never opened. Writing a key replaces
// its value where the key stands, adds a missing key at the end of its section
// and a missing section at the end of the file; every other line stays byte for
// byte. Each write replaces the file as a whole, so a failed write leaves it as
// it was, and a write that returns has reached the disk.
//
// The finer syntax: a line ends in LF, CR LF or a CR alone; section and key
// names match whatever the case of their ASCII letters, and the first section
// and key of a name count; blanks around names and values are dropped; a line
// whose first character after blanks is ";" is a comment; a value in a pair of
// the same quote character loses the pair. A value is written as passed, unless
// it holds a line break or a NUL: then it is written in double quotes, with
// "\\", "\r", "\n" and "\0" standing for a backslash and those characters, which
// a value in double quotes reads back.
class IniFile {
public:
    // The longest value a read gives back; a longer one is cut to this many bytes.
    static constexpr std::size_t kValueLimit = 2047;

    // The file's content as one read found it: several keys read from it come
    // from the same moment, for the cost of one read.
    class Snapshot {
    public:
        std::string readString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;

        // The value read as a text with an empty default, then by readInteger;
        // the default stands for whatever that refuses.
        std::int32_t readInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue) const;

    private:
        friend class IniFile;
        explicit Snapshot(std::string content) : content_(std::move(content)) {}

        std::string content_;
    };

    // Touches no file.
    explicit IniFile(std::filesystem::path fileName);

    const std::filesystem::path& fileName() const { return fileName_; }

    // Reads the file once; what cannot be read is an empty file.
    Snapshot snapshot() const;

    // One key, each from a read of its own.
    std::string readString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;
    std::int32_t readInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue) const;

    // Raise EIniFileException "Unable to write to <file name>" when the file
    // cannot be written, and never write through anything but a regular file.
    void writeString(std::string_view section, std::string_view ident, std::string_view value);
    void writeInteger(std::string_view section, std::string_view ident, std::int32_t value);

private:
    std::filesystem::path fileName_;
};
