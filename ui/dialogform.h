#pragma once

#include <QDialog>

#include <functional>

// The program's dialogs: a sizeable window with minimise and maximise boxes, in
// which Escape does nothing; only a close button or the close box closes one.
//
// A dialog's handler may wait for a request while events go on. A close asked
// for meanwhile, by the close button, the close box or the handler itself, takes
// effect once the handler has ended, its error box included.
class DialogForm : public QDialog {
    Q_OBJECT

public:
    explicit DialogForm(QWidget* owner);

protected:
    // Builds the dialog's controls from its generated Ui class; every dialog's
    // are built here. No edit box of the program limits the length of its text,
    // so each box is lifted past Qt's default of 32767 characters.
    template <class Ui>
    void setupForm(Ui& ui)
    {
        ui.setupUi(this);
        liftLengthLimits();
    }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Runs a handler of this dialog through the error box.
    void runHandler(const std::function<void()>& handler);

    // A member handler of the dialog, wrapped for connect().
    template <class Form>
    auto handler(void (Form::*member)())
    {
        return [this, member] { runHandler([this, member] { (static_cast<Form*>(this)->*member)(); }); };
    }

private:
    void liftLengthLimits();

    int runningHandlers_ = 0;
    bool closeAsked_ = false;
};

// Places a window in the middle of the primary screen.
void centerOnScreen(QWidget* window);
