#include "regexpr.h"

#include "errors.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

// PCRE2's own default match limit, the floor for short subjects.
constexpr std::uint64_t kMatchLimitFloor = 10'000'000;
// The JIT counts about one step for each byte that a lazy group grows by, so a
// group may span the whole subject; four steps a byte leave room for the
// interpreter's count and still stop a search that runs away.
constexpr std::uint64_t kMatchStepsPerByte = 4;

std::string errorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

std::uint32_t limitFor(std::size_t subjectLength)
{
    const std::uint64_t steps = kMatchLimitFloor + kMatchStepsPerByte * std::uint64_t(subjectLength);
    return std::uint32_t(std::min<std::uint64_t>(steps, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

void RegExpr::CodeFree::operator()(pcre2_code* code) const
{
    pcre2_code_free(code);
}

void RegExpr::MatchDataFree::operator()(pcre2_match_data* data) const
{
    pcre2_match_data_free(data);
}

void RegExpr::ContextFree::operator()(pcre2_match_context* context) const
{
    pcre2_match_context_free(context);
}

RegExpr::RegExpr(std::string_view pattern, Letters letters, Syntax syntax)
{
    // The subjects are code page 936 bytes: a pattern may not switch UTF on. A
    // literal has no syntax that could, nor a dot.
    std::uint32_t options
        = syntax == Syntax::literal ? PCRE2_LITERAL : PCRE2_DOTALL | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
    if (letters == Letters::caseInsensitive)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &errorOffset, nullptr));
    if (!code_)
        throw EPatternError("Pattern error at offset " + std::to_string(errorOffset) + ": " + errorMessage(error));
    // Without the JIT the interpreter matches the same, only more slowly.
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);
    matchData_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    context_.reset(pcre2_match_context_create(nullptr));
    if (!matchData_ || !context_)
        throw std::bad_alloc();
}

RegExpr::~RegExpr() = default;

bool RegExpr::exec(std::string_view subject, std::size_t offset)
{
    subject_ = subject;
    matched_ = false;
    if (offset > subject.size())
        return false;
    const std::uint32_t limit = limitFor(subject.size());
    pcre2_set_match_limit(context_.get(), limit);
    pcre2_set_depth_limit(context_.get(), limit);
    const int result = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, 0,
        matchData_.get(), context_.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return false;
    if (result < 0)
        throw EPatternError("Pattern search failed: " + errorMessage(result));
    matched_ = true;
    return true;
}

bool RegExpr::execNext()
{
    if (!matched_)
        return false;
    const std::size_t start = matchStart();
    const std::size_t end = matchEnd();
    return exec(subject_, end == start ? end + 1 : end);
}

std::string_view RegExpr::group(int index) const
{
    if (!matched_ || index < 0 || std::uint32_t(index) >= pcre2_get_ovector_count(matchData_.get()))
        return {};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_.get());
    const PCRE2_SIZE start = ovector[2 * index];
    if (start == PCRE2_UNSET)
        return {};
    return subject_.substr(start, ovector[2 * index + 1] - start);
}

std::size_t RegExpr::matchStart() const
{
    return matched_ ? pcre2_get_ovector_pointer(matchData_.get())[0] : 0;
}

std::size_t RegExpr::matchEnd() const
{
    return matched_ ? pcre2_get_ovector_pointer(matchData_.get())[1] : 0;
}
