#include "rankcheck.h"

#include "httpwire.h"
#include "memo.h"
#include "regexpr.h"
#include "webservice.h"

#include <array>
#include <stdexcept>

namespace {

constexpr std::string_view kBlockquotePattern = "<blockquote>.*?</blockquote>";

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

std::string deleteBlockquotes(std::string_view text)
{
    RegExpr blockquote(kBlockquotePattern);
    std::string kept;
    kept.reserve(text.size());
    std::size_t from = 0;
    for (bool found = blockquote.exec(text); found; found = blockquote.execNext()) {
        kept.append(text, from, blockquote.matchStart() - from);
        from = blockquote.matchEnd();
    }
    kept.append(text, from);
    return kept;
}

void preparePage(Memo& memo, std::string_view page)
{
    memo.loadFromStream(page);
    memo.setText(deleteBlockquotes(memo.text()));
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
