#include "account.h"

#include "hosts.h"

TNewAccountForm* NewAccountForm = nullptr;

TNewAccountForm::TNewAccountForm(QWidget* owner) : DialogForm(owner)
{
    ui.setupUi(this);
    // The site link names the service's host; it opens the service's home page.
    ui.Label2->setText(QString::fromUtf8(hosts::kService));
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
    // Centred on the screen, not over the window that opened it.
    centerOnScreen(this);
}
