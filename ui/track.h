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
    // Sends the pair in the boxes to the service and lists the tracks again,
    // unless the service refused it. The dialog stays open for the next pair.
    void btnOK1Click();

    Ui::TTrackForm ui;
};

// The instance the program body creates; it is never shown.
extern TTrackForm* TrackForm;
