#pragma once

#include "dialogform.h"
#include "ui_account.h"

// The registration dialog: a new account's user name, password and e-mail.
class TNewAccountForm : public DialogForm {
    Q_OBJECT

public:
    explicit TNewAccountForm(QWidget* owner = nullptr);

    const Ui::TNewAccountForm& controls() const { return ui; }

private:
    // Opens the service's home page in the browser.
    void Label2Click();
    // Checks the entries, then asks the service for the account and shows its
    // answer; the dialog closes once the account exists.
    void btnOKClick();

    Ui::TNewAccountForm ui;
};

// The instance the program body creates; it is never shown.
extern TNewAccountForm* NewAccountForm;
