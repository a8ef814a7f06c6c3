#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace standin {

inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtml = "text/html; charset=utf-8";
// Result pages come in the engines' own code page.
inline constexpr std::string_view kHtmlCodePage = "text/html; charset=gbk";

inline constexpr int kOk = 200;
inline constexpr int kBadRequest = 400;
inline constexpr int kNotFound = 404;
inline constexpr int kMethodNotAllowed = 405;

struct Reply {
    int status = kOk;
    std::string contentType;
    std::string body;
    // The methods a 405 reply names in its Allow header.
    std::string allow;
};

inline Reply plainReply(std::string text, int status = kOk)
{
    return {status, std::string(kPlainText), std::move(text), {}};
}

// A request refused with a status from 400 up; what() says why in a few plain
// words, which become the reply's body.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const std::string& reason) : std::runtime_error(reason), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline Refusal badRequest(const std::string& reason)
{
    return Refusal(kBadRequest, reason);
}

} // namespace standin
