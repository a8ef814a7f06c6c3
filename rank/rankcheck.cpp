#include "rankcheck.h"

#include "httpwire.h"
#include "memo.h"
#include "regexpr.h"
#include "webservice.h"

#include <array>
#include <stdexcept>

namespace {

constexpr std::string_view kBlockquotePattern = "<blockquote>.*?</blockquote>";

constexpr Engine kEngines[] = {
    {"google", &Endpoints::google, "/search?hl=zh-CN&num=100&q=%s&start=%d", "<font color=\"green\">(.*?) - "},
    {"baidu", &Endpoints::baidu, "/s?rn=100&q1=%s&pn=%d", "<font color=#008000>(.*?)</font>"},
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
    RegExpr result(engine.resultPattern, true);
    for (bool found = result.exec(text); found; found = result.execNext()) {
        ++tally.count;
        if (!website.empty() && result.group(1).find(website) != std::string_view::npos) {
            tally.found = true;
            return;
        }
    }
}
