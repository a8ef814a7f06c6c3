#include "track.h"

#include "main.h"
#include "messages.h"
#include "text.h"

#include <string>

TTrackForm* TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget* owner) : DialogForm(owner)
{
    setupForm(ui);
    for (QLabel* label : {ui.lbl1, ui.Label1, ui.Label2})
        label->adjustSize();
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.btnOk, &QPushButton::clicked, this, handler(&TTrackForm::btnOK1Click));
}

void TTrackForm::btnOK1Click()
{
    // Both texts go as they stand: the service alone judges them.
    const std::string website = fromQString(ui.edtWebsite->text());
    const std::string keyword = fromQString(ui.edtKeyword->text());
    // Only "fail" means the service refused the pair; after anything else, a
    // failed request included, the list shows what the service now holds.
    MainForm->callService(Action::addTack, {loginUid, website, keyword}, [](const std::string& reply) {
        if (reply == kReplyFail)
            messages::showMessage(QStringLiteral("关键词跟踪添加失败，可能因为该关键词已经添加过"));
        else
            MainForm->refreshMyKeywords();
    });
}
