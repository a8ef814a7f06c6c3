#pragma once

#include <QUrl>

#include <functional>
#include <string_view>

// Every page the program shows goes to the user's default browser through here.
namespace browser {

// Hands a checked address to the browser. Tests put a recorder in its place.
using Launcher = std::function<void(const QUrl&)>;

// Replaces the browser; an empty launcher brings it back.
void setLauncher(Launcher launcher);

// Opens a web page: only an address whose scheme is http or https and that
// names a host goes to the browser; anything else opens nothing and shows
// nothing. The address is code page 936 text, read as a browser's address bar
// reads it: a blank, a brace, "|", "^", a double quote or a "%" that begins no
// escape goes on percent-encoded, and the escapes it holds stay as they are.
void openPage(std::string_view address);

} // namespace browser
