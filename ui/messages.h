#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string_view>

// Every box the program shows goes through here: its own messages and the error
// box. Tests replace the real boxes with a presenter of their own.
namespace messages {

enum class Icon { Information, Critical };

struct Box {
    Icon icon;
    QString caption;
    QString text;
};

// Shows a box and returns when it is closed.
using Presenter = std::function<void(const Box&)>;

// Replaces the real boxes; an empty presenter brings them back.
void setPresenter(Presenter presenter);

// One of the program's own messages: information icon, one OK button, the
// application title as caption.
void showMessage(const QString& text);

// The error box: the message with its full stop, critical icon, one OK button,
// the application title as caption. The message is code page 936 text.
void showError(std::string_view message);

// The error box for an error that escaped a handler.
void showException(const std::exception_ptr& error);

} // namespace messages
