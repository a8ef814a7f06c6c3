#include "invariant.h"

#include "memo.h"
#include "rankcheck.h"
#include "regexpr.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct PageInput {
    const Engine* engine;
    std::string_view website;
    std::string_view page;
};

// The next byte of the input, 0 once it is used up.
unsigned char takeByte(std::string_view& input)
{
    if (input.empty())
        return 0;
    const auto byte = static_cast<unsigned char>(input.front());
    input.remove_prefix(1);
    return byte;
}

// The first byte chooses the engine, the second the website's length; the
// website's bytes follow, and the rest is the page as it arrived.
PageInput splitInput(std::string_view input)
{
    const Engine& engine = engineNamed(takeByte(input) & 1 ? "baidu" : "google");
    const std::size_t websiteLength = takeByte(input);
    const std::string_view website = input.substr(0, websiteLength);
    input.remove_prefix(website.size());
    return {&engine, website, input};
}

// Every line break of a memo's text is CR LF, and a NUL ended it.
bool isMemoText(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && text.substr(i + 1, 1) != "\n")
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The tally the engine's whole result pattern gives, which scanPage's two
// literal searches must match.
RankTally tallyOfWholePattern(std::string_view text, const Engine& engine, std::string_view website)
{
    const std::string pattern = std::string(engine.entryOpening) + "(.*?)" + std::string(engine.entryClosing);
    RegExpr whole(pattern, RegExpr::Letters::caseInsensitive);
    RankTally tally;
    for (bool more = whole.exec(text); more && !tally.found; more = whole.execNext()) {
        ++tally.count;
        tally.found = !website.empty() && whole.group(1).find(website) != std::string_view::npos;
    }
    return tally;
}

// The text without the blockquote pattern's matches, taken from left to right.
std::string deletedByPattern(std::string_view text)
{
    RegExpr blockquote("<blockquote>.*?</blockquote>");
    std::string kept;
    std::size_t from = 0;
    for (bool found = blockquote.exec(text); found; found = blockquote.execNext()) {
        kept.append(text, from, blockquote.matchStart() - from);
        from = blockquote.matchEnd();
    }
    return kept.append(text, from);
}

} // namespace

// A result page through the rank check as the main window runs it. Besides
// faults: the memo's text keeps its CR LF promise, the blockquotes deleted are
// those the blockquote pattern matches, and the tally is the one the whole
// result pattern gives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [engine, website, page] = splitInput(std::string_view(reinterpret_cast<const char*>(data), size));
    Memo loaded;
    loaded.loadFromStream(page);
    Memo memo;
    preparePage(memo, page);
    require(isMemoText(loaded.text()) && isMemoText(memo.text()), "line breaks are CR LF, no NUL");
    require(memo.text().size() <= loaded.text().size(), "deleting blockquotes never lengthens the text");
    require(memo.text() == deletedByPattern(loaded.text()), "the blockquotes the pattern deletes");
    Memo received;
    prepareReceivedPage(received, std::string(page));
    require(received.text() == memo.text(), "a page taken from its stream is prepared alike");

    RankTally tally;
    scanPage(memo.text(), *engine, website, tally);
    require(tally.count >= 0 && !(tally.found && website.empty()), "a count, and an empty website found nowhere");
    const RankTally expected = tallyOfWholePattern(memo.text(), *engine, website);
    require(tally.count == expected.count && tally.found == expected.found, "the tally of the whole pattern");
    return 0;
}
