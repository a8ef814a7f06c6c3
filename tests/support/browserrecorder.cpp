/*
 * Installs a launcher that appends each URL, fully percent-encoded, to opened; the destructor
 * installs an empty one instead.
 */
#include "browserrecorder.h"

#include "browser.h"

BrowserRecorder::BrowserRecorder()
{
    browser::setLauncher([this](const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); });
}

BrowserRecorder::~BrowserRecorder()
{
    browser::setLauncher({});
}
