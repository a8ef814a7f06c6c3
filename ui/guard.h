#pragma once

#include "messages.h"

#include <exception>

// No error may cross Qt's event loop: every handler runs through here, and an
// error that escapes it ends the handler and goes to the error box.
template <class Handler>
void runGuarded(Handler&& handler)
{
    std::exception_ptr error;
    try {
        handler();
    } catch (...) {
        error = std::current_exception();
    }
    // Shown outside the catch block: the box runs an event loop of its own.
    if (error)
        messages::showException(error);
}

// A member handler wrapped for connect().
template <class Object, class... Args>
auto guarded(Object* object, void (Object::*handler)(Args...))
{
    return [object, handler](Args... args) { runGuarded([&] { (object->*handler)(args...); }); };
}
