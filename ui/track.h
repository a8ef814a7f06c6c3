#pragma once

#include "dialogform.h"
#include "ui_track.h"

// The add-keyword dialog: a website and a keyword to track.
class TTrackForm : public DialogForm {
    Q_OBJECT

public:
    explicit TTrackForm(QWidget* owner = nullptr);

    const Ui::TTrackForm& controls() const { return ui; }

private:
    Ui::TTrackForm ui;
};

// The instance the program body creates; it is never shown.
extern TTrackForm* TrackForm;
