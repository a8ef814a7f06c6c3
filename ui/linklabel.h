#pragma once

#include <QLabel>

// A label used as a link: a click on it (left button pressed and released over
// it) emits clicked(). Its accessible name stays its caption.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
