#pragma once

#include <exception>
#include <string>
#include <string_view>

// Every error the program raises itself carries one message, code page 936 bytes
// like all of the program's text. The classes tell the kinds apart; nothing else
// differs between them.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A request that could not be made or was answered with an error status.
class EHttpException : public Exception {
    using Exception::Exception;
};

// A text that is not the number it should be.
class EConvertError : public Exception {
    using Exception::Exception;
};

// An item read beyond the end of a string list.
class EStringListError : public Exception {
    using Exception::Exception;
};

// The user file could not be written.
class EIniFileException : public Exception {
    using Exception::Exception;
};

// An operation its object cannot carry out, such as text beyond a buffer's capacity.
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// A pattern that does not compile, or a search with it that cannot be finished.
class EPatternError : public Exception {
    using Exception::Exception;
};

// The text of the error box for a message: a full stop is appended when the
// message is not empty and its last character, taken whole, has a greater code
// than "." (a double-byte last character always has).
std::string errorBoxText(std::string_view message);
