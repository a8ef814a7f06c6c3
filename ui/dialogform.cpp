/*
 * Puts off a close while handlers run by counting them: closeEvent notes the request and ignores
 * the event, and runHandler closes the dialog when the count is back at zero.
 */
#include "dialogform.h"

#include "guard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include <limits>

DialogForm::DialogForm(QWidget* owner) : QDialog(owner)
{
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
}

void DialogForm::liftLengthLimits()
{
    // Finds only boxes that already exist, so this must follow setupUi.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setMaxLength(std::numeric_limits<int>::max());
}

void DialogForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog rejects on Escape; these dialogs have no cancel button.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogForm::closeEvent(QCloseEvent* event)
{
    if (runningHandlers_ > 0) {
        closeAsked_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogForm::runHandler(const std::function<void()>& handler)
{
    ++runningHandlers_;
    runGuarded(handler);
    // Handlers nest when one waits: with two running, the inner one's end leaves the count at 1
    // and the close pending.
    if (--runningHandlers_ == 0 && closeAsked_) {
        closeAsked_ = false;
        close();
    }
}

void centerOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and move() places the frame's corner.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
