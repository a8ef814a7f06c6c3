#pragma once

#include <functional>
#include <memory>

class QWidget;

// Acts on the next modal window that comes up (a dialog shown with exec(), a
// message box) once the event loop runs. It waits for the window at most
// kModalWait milliseconds and then gives up; ran() tells whether it acted.
class WhenModal {
public:
    static constexpr int kModalWait = 5000;

    explicit WhenModal(std::function<void(QWidget*)> act);
    ~WhenModal();
    WhenModal(const WhenModal&) = delete;
    WhenModal& operator=(const WhenModal&) = delete;

    bool ran() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
