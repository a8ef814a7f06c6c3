/*
 * Converts between code page 936 and QString, with UTF-8 as the go-between.
 */
#include "text.h"

#include "codepage.h"

QString toQString(std::string_view text)
{
    return QString::fromStdString(cp936::toUtf8(text));
}

std::string fromQString(const QString& text)
{
    return cp936::fromUtf8(text.toStdString());
}
