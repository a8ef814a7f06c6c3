#pragma once

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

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

// Runs open, which shows a dialog of class Form modally, and act in that dialog
// once it is up. Tells whether the dialog was still open after act; one still
// open is then closed with its close button, as a user would. The test fails
// when no such dialog came up or when it outlived its display.
template <class Form>
bool dialogStaysOpen(const std::function<void()>& open, const std::function<void(Form&)>& act)
{
    bool shown = false;
    bool stillOpen = false;
    QPointer<Form> dialog;
    WhenModal modal([&](QWidget* window) {
        dialog = qobject_cast<Form*>(window);
        if (!dialog) {
            window->close();
            return;
        }
        shown = true;
        act(*dialog);
        stillOpen = dialog->isVisible();
        if (stillOpen)
            QTest::mouseClick(dialog->controls().btn1, Qt::LeftButton);
    });
    open();
    QTest::qVerify(shown, "shown", "the dialog came up", __FILE__, __LINE__);
    QTest::qVerify(!dialog, "!dialog", "the dialog was freed", __FILE__, __LINE__);
    return stillOpen;
}
