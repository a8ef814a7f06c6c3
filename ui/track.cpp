#include "track.h"

TTrackForm* TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget* owner) : DialogForm(owner)
{
    ui.setupUi(this);
    for (QLabel* label : {ui.lbl1, ui.Label1, ui.Label2})
        label->adjustSize();
    connect(ui.btn1, &QPushButton::clicked, this, &QWidget::close);
}
