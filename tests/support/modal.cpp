/*
 * Polls for an active modal widget with a timer, since the nested event loop of an exec() still
 * delivers timeouts. The WhenModal owns the timer, so destroying it ends the polling.
 */
#include "modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

struct WhenModal::State {
    std::function<void(QWidget*)> act;
    QTimer timer;
    QElapsedTimer clock;
    bool ran = false;
};

WhenModal::WhenModal(std::function<void(QWidget*)> act) : state_(std::make_unique<State>())
{
    constexpr int kPollInterval = 10;
    state_->act = std::move(act);
    state_->clock.start();
    state_->timer.setInterval(kPollInterval);
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before act runs, as events processed within act could otherwise fire the
            // timer and act again.
            state->timer.stop();
            state->ran = true;
            state->act(modal);
        } else if (state->clock.elapsed() > kModalWait) {
            state->timer.stop();
        }
    });
    state_->timer.start();
}

WhenModal::~WhenModal() = default;

bool WhenModal::ran() const
{
    return state_->ran;
}
