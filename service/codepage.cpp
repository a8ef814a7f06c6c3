/*
 * Converts text between code page 936 and UTF-8 through iconv, and finds character boundaries in
 * both encodings without it. Both directions run the same conversion loop, which is handed a skip
 * function that tells it how far to step over input iconv refuses. Each conversion opens its own
 * iconv descriptor and closes it at the end, so calls share no conversion state.
 */
#include "codepage.h"

#include <cerrno>
#include <cstddef>
#include <stdexcept>

#include <iconv.h>

namespace cp936 {

namespace {

constexpr bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes to step over at a UTF-8 sequence that could not be converted: the whole
// character when it is well formed, else the lead byte and the continuation bytes
// that follow it.
std::size_t utf8Skip(std::string_view rest)
{
    // The text must not be empty, since its first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(rest.front());
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    std::size_t n = 1;
    // Stops at the first byte that is no continuation: for E4 B8 41 the lead asks for three bytes,
    // but only two are skipped and the "A" is still converted.
    while (n < length && n < rest.size() && isContinuation(static_cast<unsigned char>(rest[n])))
        ++n;
    return n;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no iconv conversion from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; what cannot be converted becomes "?" and the
    // conversion goes on after it.
    std::string convert(std::string_view input, std::size_t (*skip)(std::string_view))
    {
        std::string output;
        // A two-byte character usually becomes three bytes in UTF-8, hence half as much again.
        output.reserve(input.size() + input.size() / 2);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[8192];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            // E2BIG only means that the buffer is full; the output so far is already saved, so the
            // loop goes on with the rest.
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            output += '?';
            // iconv leaves "in" at the start of the refused sequence. The skip must be at least 1,
            // or the loop would never end.
            const std::size_t n = skip(std::string_view(in, inLeft));
            in += n;
            inLeft -= n;
            // Puts the descriptor back in its initial state before the next sequence.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t cd_;
};

} // namespace

std::size_t characterLength(std::string_view text)
{
    if (text.size() >= 2 && isLeadByte(static_cast<unsigned char>(text[0]))
        && isTrailByte(static_cast<unsigned char>(text[1])))
        return 2;
    return text.empty() ? 0 : 1;
}

std::string_view lastCharacter(std::string_view text)
{
    // A trail byte can have the value of a lead byte or an ASCII letter, so looking back from the
    // end could not tell them apart. For B0 A1 41, start moves from 0 to 2 and the result is "A".
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        start = i;
        i += (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return text.substr(start);
}

bool isBmpUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                secondMin = 0xA0; // below it: overlong
            else if (lead == 0xED)
                secondMax = 0x9F; // above it: a surrogate
        } else {
            // Stray continuation bytes, the overlong leads C0 and C1, and all leads from F0 up end
            // here.
            return false;
        }
        // Written as a subtraction, which cannot wrap because i is below the size.
        if (text.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < secondMin || second > secondMax)
            return false;
        if (length == 3 && !isContinuation(static_cast<unsigned char>(text[i + 2])))
            return false;
        i += length;
    }
    return true;
}

std::string fromUtf8(std::string_view utf8)
{
    return Converter("CP936", "UTF-8").convert(utf8, utf8Skip);
}

std::string toUtf8(std::string_view text)
{
    return Converter("UTF-8", "CP936").convert(text, characterLength);
}

} // namespace cp936
