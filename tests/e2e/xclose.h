#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

// A client of an X server with no window manager that does what a window
// manager would for a test: finds a top-level window by its title and closes it
// as a frame's close box does.
class XClose {
public:
    using Window = std::uint32_t;
    static constexpr Window kNoWindow = 0;

    // Connects to display, e.g. ":3".
    explicit XClose(const QByteArray& display);
    ~XClose();
    XClose(const XClose&) = delete;
    XClose& operator=(const XClose&) = delete;

    bool isConnected() const;

    // The root's first viewable child whose _NET_WM_NAME or WM_NAME is title, or
    // kNoWindow.
    Window findMappedWindow(const QString& title) const;

    // Whether window lists WM_DELETE_WINDOW in its WM_PROTOCOLS: a window
    // manager sends the close box's message only to a window that asks for it.
    bool takesDeleteWindow(Window window) const;

    // Sends window the WM_PROTOCOLS client message with WM_DELETE_WINDOW;
    // false when the connection has failed.
    bool sendDeleteWindow(Window window) const;

private:
    std::uint32_t atom(const char* name) const;
    QString title(Window window, std::uint32_t property) const;

    xcb_connection_t* connection_ = nullptr;
    Window root_ = kNoWindow;
};
