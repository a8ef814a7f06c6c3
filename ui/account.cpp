#include "account.h"

#include "browser.h"
#include "endpoints.h"
#include "main.h"
#include "messages.h"
#include "text.h"

#include <string>
#include <string_view>

TNewAccountForm* NewAccountForm = nullptr;

namespace {

// Without the characters of code 32 and below at either end. A trailing byte of
// a double-byte character is never that low, so no character is cut.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

TNewAccountForm::TNewAccountForm(QWidget* owner) : DialogForm(owner)
{
    setupForm(ui);
    // The site link names the service's host; it opens the service's home page.
    ui.Label2->setText(toQString(endpoints().service));
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.btnOK, &QPushButton::clicked, this, handler(&TNewAccountForm::btnOKClick));
    connect(ui.Label2, &LinkLabel::clicked, this, handler(&TNewAccountForm::Label2Click));
    // Centred on the screen, not over the window that opened it.
    centerOnScreen(this);
}

void TNewAccountForm::Label2Click()
{
    browser::openPage(homePageAddress(endpoints().service));
}

void TNewAccountForm::btnOKClick()
{
    const std::string userName = fromQString(ui.edtUsername->text());
    const std::string password = fromQString(ui.edtPassword->text());
    const QString mail = ui.edtMail->text();

    if (password != fromQString(ui.edtPassword2->text())) {
        messages::showMessage(QStringLiteral("两次输入的密码不一致，请重新输入"));
        return;
    }
    // Looked for among whole characters: the second byte of a double-byte
    // character can be the code of "@".
    if (!mail.contains(QLatin1Char('@'))) {
        messages::showMessage(QStringLiteral("电子邮件输入格式不正确，请重新输入"));
        return;
    }
    if (trimmed(userName).empty()) {
        messages::showMessage(QStringLiteral("用户名输入格式不正确，请重新输入"));
        return;
    }
    if (trimmed(password).empty()) {
        messages::showMessage(QStringLiteral("密码不能为空，请重新输入"));
        return;
    }

    // The entries go as typed: the trimmed texts served only the checks.
    MainForm->callService(Action::adduser, {userName, password, fromQString(mail)}, [this](const std::string& reply) {
        if (reply == kReplyOk) {
            messages::showMessage(QStringLiteral("帐号注册成功，请使用此帐号登录"));
            close();
        } else {
            messages::showMessage(QStringLiteral("注册失败，可能是因为该用户名或者邮箱已经存在"));
        }
    });
}
