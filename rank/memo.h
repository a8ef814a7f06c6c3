#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text buffer that every result page passes through: it takes a stream's
// bytes as a multi-line edit control takes them, up to the control's capacity.
class Memo {
public:
    // The most page text the buffer holds.
    static constexpr std::size_t kCapacity = std::size_t(32) << 20;

    // The bytes become the whole text, as code page 936 text: every line break
    // becomes CR LF (a CR LF pair stays one break, a lone CR and a lone LF each
    // become one), and the text ends before the first NUL byte. A text longer
    // than kCapacity raises EInvalidOperation "Text exceeds memo capacity" and
    // leaves the text as it was.
    void loadFromStream(std::string_view bytes);
    // The same, taking the bytes: when loading changes no line break, their
    // buffer becomes the text's, cut at the NUL; otherwise it is freed once the
    // text is loaded. The caller's string is empty afterwards, whatever happens.
    void takeFromStream(std::string&& bytes);

    const std::string& text() const { return text_; }
    // The text as it is given; raises as loadFromStream does.
    void setText(std::string text);
    // Moves the text out, buffer and all, and leaves the memo empty: a text
    // changed in place goes back through setText.
    std::string takeText();

private:
    std::string text_;
};
