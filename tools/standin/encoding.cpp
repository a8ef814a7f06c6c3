/*
 * Checks and decodes UTF-8 by hand, and converts between UTF-8 and code page 936 through iconv.
 * Bad input gives an empty optional, while an iconv without the needed conversion raises an
 * exception. Each conversion opens its own descriptor, so no state passes from one call to the
 * next.
 */
#include "encoding.h"

#include <cerrno>
#include <stdexcept>

#include <iconv.h>

namespace standin {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

struct SequenceForm {
    std::size_t length;
    char32_t leadBits;
    // The smallest code point the length may carry: anything below is overlong.
    char32_t least;
};

// Continuation bytes (80 to BF) and bytes from F8 up cannot start a sequence and give nothing. E2
// gives length 3 and lead bits 2.
std::optional<SequenceForm> sequenceForm(unsigned char lead)
{
    if (lead < 0x80)
        return SequenceForm{1, lead, 0};
    if ((lead & 0xE0) == 0xC0)
        return SequenceForm{2, char32_t(lead & 0x1F), 0x80};
    if ((lead & 0xF0) == 0xE0)
        return SequenceForm{3, char32_t(lead & 0x0F), 0x800};
    if ((lead & 0xF8) == 0xF0)
        return SequenceForm{4, char32_t(lead & 0x07), 0x10000};
    return std::nullopt;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        // iconv_open reports failure as -1, not null. Throwing here also keeps the destructor from
        // closing an invalid descriptor.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no iconv conversion from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::optional<std::string> convert(std::string_view input)
    {
        std::string output;
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[4096];
        while (true) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            // A null input flushes the converter's state once the input is used up.
            const std::size_t result
                = inLeft > 0 ? iconv(cd_, &in, &inLeft, &out, &outLeft) : iconv(cd_, nullptr, nullptr, &out, &outLeft);
            output.append(buffer, std::size_t(out - buffer));
            // E2BIG only means that the buffer is full, so the loop goes on with the rest. Other
            // errors, such as an invalid or cut-off character, discard the output so far.
            if (result == std::size_t(-1) && errno != E2BIG)
                return std::nullopt;
            if (result != std::size_t(-1) && inLeft == 0)
                return output;
        }
    }

private:
    iconv_t cd_;
};

} // namespace

std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string codePoints;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::optional<SequenceForm> form = sequenceForm(static_cast<unsigned char>(text[i]));
        // The length check keeps the reads of text[i + k] below inside the text.
        if (!form || text.size() - i < form->length)
            return std::nullopt;
        char32_t codePoint = form->leadBits;
        for (std::size_t k = 1; k < form->length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds six bits: E2 82 A9 goes from 2 to 0x82 to 0x20A9.
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 its length requires, and is refused as overlong.
        if (codePoint < form->least || codePoint > kLastCodePoint
            || (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate))
            return std::nullopt;
        codePoints += codePoint;
        i += form->length;
    }
    return codePoints;
}

std::optional<std::string> cp936ToUtf8(std::string_view bytes)
{
    return Converter("UTF-8", "CP936").convert(bytes);
}

std::optional<std::string> utf8ToCp936(std::string_view text)
{
    return Converter("CP936", "UTF-8").convert(text);
}

} // namespace standin
