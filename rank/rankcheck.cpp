#include "rankcheck.h"

#include "httpwire.h"
#include "literal.h"
#include "memo.h"
#include "regexpr.h"
#include "webservice.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// Result patterns: "<font color=\"green\">(.*?) - " (the last character a
// blank) and "<font color=#008000>(.*?)</font>".
constexpr Engine kEngines[] = {
    {"google", &Endpoints::google, "/search?hl=zh-CN&num=100&q=%s&start=%d", "<font color=\"green\">", " - "},
    {"baidu", &Endpoints::baidu, "/s?rn=100&q1=%s&pn=%d", "<font color=#008000>", "</font>"},
};

} // namespace

const Engine& engineNamed(std::string_view name)
{
    for (const Engine& engine : kEngines)
        if (engine.name == name)
            return engine;
    throw std::logic_error("no engine named " + std::string(name));
}

std::string resultPageAddress(const Engine& engine, std::string_view keyword, std::int32_t offset)
{
    constexpr std::array forms{ValueForm::codePage, ValueForm::decimal};
    const std::array<Value, 2> values{std::string(keyword), offset};
    return std::string(httpwire::kScheme) + endpoints().*engine.host + fillTemplate(engine.pageTemplate, forms, values);
}

void deleteBlockquotes(std::string& text)
{
    // The pattern's leftmost match runs from the first opening tag to the
    // nearest closing tag after it; when none follows that opening, none
    // follows a later one, and the text holds no more matches. Found with a
    // literal search each, the kept runs move down over the deleted ones.
    constexpr std::string_view opening = "<blockquote>";
    constexpr std::string_view closing = "</blockquote>";
    const std::string_view whole = text;
    // Only bytes before from are written, so whole stays the text to search.
    std::size_t kept = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = findLiteral(whole, opening, from);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = findLiteral(whole, closing, start + opening.size());
        if (end == std::string_view::npos)
            break;
        if (kept != from)
            std::memmove(text.data() + kept, text.data() + from, start - from);
        kept += start - from;
        from = end + closing.size();
    }
    text.erase(text.begin() + kept, text.begin() + from);
}

namespace {

// The memo's text, read, its blockquotes deleted in place and written back.
void deleteBlockquotesInMemo(Memo& memo)
{
    std::string text = memo.takeText();
    deleteBlockquotes(text);
    memo.setText(std::move(text));
}

} // namespace

void preparePage(Memo& memo, std::string_view page)
{
    memo.loadFromStream(page);
    deleteBlockquotesInMemo(memo);
}

void prepareReceivedPage(Memo& memo, std::string&& received)
{
    memo.takeFromStream(std::move(received));
    deleteBlockquotesInMemo(memo);
}

void scanPage(std::string_view text, const Engine& engine, std::string_view website, RankTally& tally)
{
    // The result pattern's leftmost match is its opening's first occurrence and
    // the nearest closing after it; when no closing follows that opening, none
    // follows a later one, and the page holds no more entries. Searched for
    // apart, the two parts cost a fast search each, where the lazy group would
    // step through a long text byte by byte.
    RegExpr opening(engine.entryOpening, RegExpr::Letters::caseInsensitive, RegExpr::Syntax::literal);
    RegExpr closing(engine.entryClosing, RegExpr::Letters::caseInsensitive, RegExpr::Syntax::literal);
    std::size_t from = 0;
    while (opening.exec(text, from) && closing.exec(text, opening.matchEnd())) {
        ++tally.count;
        const std::string_view address = text.substr(opening.matchEnd(), closing.matchStart() - opening.matchEnd());
        if (!website.empty() && address.find(website) != std::string_view::npos) {
            tally.found = true;
            return;
        }
        from = closing.matchEnd();
    }
}
