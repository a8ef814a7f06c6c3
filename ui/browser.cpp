#include "browser.h"

#include "text.h"

#include <QDesktopServices>
#include <QString>

#include <utility>

namespace browser {

namespace {

Launcher& launcher()
{
    static Launcher current;
    return current;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A "%" that begins no escape of two hexadecimal digits stands for itself, as a
// browser's address bar takes it. Left to QUrl, one such sign would make it
// encode every "%" of the address, the escapes beside it included.
QString withLonePercentsEncoded(QString address)
{
    for (qsizetype i = address.indexOf(u'%'); i >= 0; i = address.indexOf(u'%', i + 1)) {
        if (i + 2 >= address.size() || !isHexDigit(address[i + 1]) || !isHexDigit(address[i + 2]))
            address.insert(i + 1, QLatin1String("25"));
    }
    return address;
}

bool isWebAddress(const QUrl& url)
{
    // QUrl keeps the scheme in lower case, whatever the address spelled.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

void setLauncher(Launcher replacement)
{
    launcher() = std::move(replacement);
}

void openPage(std::string_view address)
{
    // Read as a browser's address bar reads it: what a strict reading refuses, a
    // blank, a brace, "|", "^" or a double quote, goes on percent-encoded.
    const QUrl url(withLonePercentsEncoded(toQString(address)), QUrl::TolerantMode);
    if (!isWebAddress(url))
        return;
    // Never a command line of our own: the desktop's handler opens the page,
    // and its result is not looked at.
    if (const Launcher current = launcher())
        current(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace browser
