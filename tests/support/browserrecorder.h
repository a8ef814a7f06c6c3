#pragma once

#include <QStringList>

// Takes the place of the browser while it lives: records every address that
// reaches it.
class BrowserRecorder {
public:
    BrowserRecorder();
    ~BrowserRecorder();
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    QStringList opened;
};
