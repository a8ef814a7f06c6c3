#include "login.h"

#include "account.h"
#include "integer.h"
#include "main.h"
#include "messages.h"
#include "text.h"

#include <exception>
#include <memory>
#include <string>

TLoginForm* LoginForm = nullptr;

TLoginForm::TLoginForm(QWidget* owner) : DialogForm(owner)
{
    setupForm(ui);
    for (QLabel* label : std::initializer_list<QLabel*>{ui.lbl1, ui.Label1, ui.lbl2, ui.Label2})
        label->adjustSize();
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.btnOK, &QPushButton::clicked, this, handler(&TLoginForm::btnOKClick));
    connect(ui.Label2, &LinkLabel::clicked, this, handler(&TLoginForm::Label2Click));
}

void TLoginForm::Label2Click()
{
    const auto dialog = std::make_unique<TNewAccountForm>(this);
    dialog->exec();
}

void TLoginForm::btnOKClick()
{
    std::string reply;
    std::exception_ptr requestError;
    try {
        MainForm->callService(Action::login, {fromQString(ui.edtUsername->text()), fromQString(ui.edtPassword->text())},
            [&reply](const std::string& body) { reply = body; });
    } catch (...) {
        requestError = std::current_exception();
    }

    const bool refused = reply == kReplyNone;
    if (refused)
        messages::showMessage(QStringLiteral("该用户不存在"));
    // What a failed request left is no answer of the service: nobody is logged
    // in on it, and the request's own error says what went wrong.
    if (requestError)
        std::rethrow_exception(requestError);
    if (refused)
        return;

    const std::int32_t userId = toInteger(reply);
    // The name as the box holds it now: it could be edited while the request waited.
    MainForm->setLoginOKState(userId, fromQString(ui.edtUsername->text()));
    close();
}
