#include "login.h"

TLoginForm* LoginForm = nullptr;

TLoginForm::TLoginForm(QWidget* owner) : DialogForm(owner)
{
    ui.setupUi(this);
    for (QLabel* label : {static_cast<QLabel*>(ui.lbl1), static_cast<QLabel*>(ui.Label1),
                          static_cast<QLabel*>(ui.lbl2), static_cast<QLabel*>(ui.Label2)})
        label->adjustSize();
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
}
