#pragma once

#include <QDialog>

// The program's dialogs: a sizeable window with minimise and maximise boxes, in
// which Escape does nothing; only a close button or the close box closes one.
class DialogForm : public QDialog {
    Q_OBJECT

public:
    explicit DialogForm(QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Places a window in the middle of the primary screen.
void centerOnScreen(QWidget* window);
