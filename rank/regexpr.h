#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

// A compiled pattern and its last match, over bytes: no UTF mode, so code page
// 936 text is matched byte by byte. "." matches every byte, line breaks
// included, and letters match in either case only when asked. Matching runs
// through the JIT where the system offers it.
//
// Every failure raises EPatternError, a search that cannot be finished included:
// "no match" is only ever the pattern's own answer.
class RegExpr {
public:
    enum class Letters { caseSensitive, caseInsensitive };
    // A literal pattern is matched as the text it is, metacharacters included.
    enum class Syntax { pattern, literal };

    // Raises EPatternError when the pattern does not compile.
    explicit RegExpr(
        std::string_view pattern, Letters letters = Letters::caseSensitive, Syntax syntax = Syntax::pattern);
    ~RegExpr();
    RegExpr(const RegExpr&) = delete;
    RegExpr& operator=(const RegExpr&) = delete;

    // Finds the leftmost match in subject at or after offset. The subject must
    // outlive every use of this match and of the matches after it.
    bool exec(std::string_view subject, std::size_t offset = 0);
    // Finds the next match in the same subject, from where the last one ended
    // (one byte further after an empty match).
    bool execNext();

    // The text of a group of the last match, 0 for the whole match; empty for
    // a group that took no part in it.
    std::string_view group(int index) const;
    std::size_t matchStart() const;
    std::size_t matchEnd() const;

private:
    struct CodeFree {
        void operator()(pcre2_real_code_8* code) const;
    };
    struct MatchDataFree {
        void operator()(pcre2_real_match_data_8* data) const;
    };
    struct ContextFree {
        void operator()(pcre2_real_match_context_8* context) const;
    };

    std::unique_ptr<pcre2_real_code_8, CodeFree> code_;
    std::unique_ptr<pcre2_real_match_data_8, MatchDataFree> matchData_;
    std::unique_ptr<pcre2_real_match_context_8, ContextFree> context_;
    std::string_view subject_;
    bool matched_ = false;
};
