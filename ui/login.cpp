#include "login.h"

TLoginForm* LoginForm = nullptr;

TLoginForm::TLoginForm(QWidget* owner) : DialogForm(owner)
{
    ui.setupUi(this);
    for (QLabel* label : std::initializer_list<QLabel*>{ui.lbl1, ui.Label1, ui.lbl2, ui.Label2})
        label->adjustSize();
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
}
