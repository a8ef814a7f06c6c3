#pragma once

#include <QString>

#include <string>
#include <string_view>

// The edge between the program's code page 936 text and the text of widgets.
QString toQString(std::string_view text);
std::string fromQString(const QString& text);
