/*
 * Installs a presenter that stores each box before it calls whileUp, so the callback already finds
 * the box in boxes; the destructor installs an empty presenter instead.
 */
#include "boxrecorder.h"

BoxRecorder::BoxRecorder()
{
    messages::setPresenter([this](const messages::Box& box) {
        boxes.push_back(box);
        if (whileUp)
            whileUp(box);
    });
}

BoxRecorder::~BoxRecorder()
{
    messages::setPresenter({});
}

QStringList BoxRecorder::texts() const
{
    QStringList texts;
    for (const messages::Box& box : boxes)
        texts << box.text;
    return texts;
}
