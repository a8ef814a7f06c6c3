#include "browser.h"

#include "text.h"

#include <QDesktopServices>

#include <utility>

namespace browser {

namespace {

Launcher& launcher()
{
    static Launcher current;
    return current;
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
    const QUrl url(toQString(address), QUrl::StrictMode);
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
