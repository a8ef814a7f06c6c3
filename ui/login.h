#pragma once

#include "dialogform.h"
#include "ui_login.h"

// The login dialog: a user name and a password.
class TLoginForm : public DialogForm {
    Q_OBJECT

public:
    explicit TLoginForm(QWidget* owner = nullptr);

    const Ui::TLoginForm& controls() const { return ui; }

private:
    Ui::TLoginForm ui;
};

// The instance the program body creates; it is never shown.
extern TLoginForm* LoginForm;
