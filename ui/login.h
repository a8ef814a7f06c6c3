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
    // Opens a fresh registration dialog over this one.
    void Label2Click();
    // Sends the login; a user id the service answers is stored through the main
    // window, and the dialog closes.
    void btnOKClick();

    Ui::TLoginForm ui;
};

// The instance the program body creates; it is never shown.
extern TLoginForm* LoginForm;
