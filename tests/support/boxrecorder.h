#pragma once

#include "messages.h"

#include <QStringList>

#include <functional>
#include <vector>

// Takes the place of the real boxes while it lives: records every box and, when
// given, runs whileUp as if the user did something while the box is up.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<messages::Box> boxes;
    // The text of each box, in order.
    QStringList texts() const;

    std::function<void(const messages::Box&)> whileUp;
};
