/*
 * Turns each raw request into one readable line, in the order of arrival.
 */
#include "requestlog.h"

#include <string>

QStringList requestLog(const FakeServer& server)
{
    QStringList found;
    for (const std::string& request : server.requests()) {
        const std::size_t lineEnd = request.find(" HTTP/1.0\r\n");
        const std::size_t headerEnd = request.find("\r\n\r\n");
        QString described = QString::fromStdString(request.substr(0, lineEnd));
        // The 4 steps over CR LF CR LF; a request that ends there has no body and gets no trailing
        // blank.
        if (headerEnd != std::string::npos && headerEnd + 4 < request.size())
            described += QLatin1Char(' ') + QString::fromStdString(request.substr(headerEnd + 4));
        found << described;
    }
    return found;
}
