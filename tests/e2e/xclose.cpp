/*
 * Talks to an X server over its own xcb connection to look up a window by title, ask which
 * protocols it supports and request its closing. Each query sends its request and waits at once
 * for the reply, which own() wraps so that it is freed on every path. A failed connection or a
 * missing reply turns into kNoWindow, false or an empty title, not an exception. The window that
 * findMappedWindow() returns is what the other two public calls take, and they don't check it
 * against kNoWindow.
 */
#include "xclose.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they need free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Titles and protocol lists are short: anything longer is not what a test looks for.
constexpr std::uint32_t kPropertyLongs = 1024;

template <class T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply);
}

} // namespace

XClose::XClose(const QByteArray& display) : connection_(xcb_connect(display.constData(), nullptr))
{
    if (!isConnected())
        return;
    // Uses the first screen; if there is none, root_ stays kNoWindow and findMappedWindow() finds
    // nothing.
    if (const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data)
        root_ = screen->root;
}

XClose::~XClose()
{
    // A failed connection is still an object to free.
    if (connection_)
        xcb_disconnect(connection_);
}

bool XClose::isConnected() const
{
    return connection_ && !xcb_connection_has_error(connection_);
}

XClose::Window XClose::findMappedWindow(const QString& wanted) const
{
    if (!isConnected() || root_ == kNoWindow)
        return kNoWindow;
    const auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return kNoWindow;
    // This points into the memory of tree, which therefore has to outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Looked up once, before the loop, because each lookup is a round trip to the server.
    const std::uint32_t netWmName = atom("_NET_WM_NAME");
    for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        if (title(child, netWmName) != wanted && title(child, XCB_ATOM_WM_NAME) != wanted)
            continue;
        // A child may vanish after the tree was read; then there is no reply and the search goes
        // on.
        const auto attributes
            = own(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, child), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            return child;
    }
    return kNoWindow;
}

bool XClose::takesDeleteWindow(Window window) const
{
    if (!isConnected())
        return false;
    const auto reply = own(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, false, window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 0, kPropertyLongs), nullptr));
    // A property that isn't set comes back with format 0, so it ends here as well.
    if (!reply || reply->format != 32)
        return false;
    const auto* protocols = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes: 8 bytes hold two atoms of 4 bytes each.
    const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    const std::uint32_t deleteWindow = atom("WM_DELETE_WINDOW");
    for (int i = 0; i < count; ++i) {
        if (protocols[i] == deleteWindow)
            return true;
    }
    return false;
}

bool XClose::sendDeleteWindow(Window window) const
{
    if (!isConnected())
        return false;
    xcb_client_message_event_t message;
    // The event is sent as raw bytes, so the data fields that aren't set below must not hold
    // leftovers of the stack.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // No event mask: the server delivers the message to the client that created
    // the window, as it does a window manager's.
    xcb_send_event(connection_, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb_send_event only queues the request and the flush writes it out. True means that the
    // message has left, not that the window has closed.
    return xcb_flush(connection_) > 0;
}

std::uint32_t XClose::atom(const char* name) const
{
    // With only_if_exists false the server creates a name it doesn't know, so XCB_ATOM_NONE comes
    // from a failed request, not from an unknown name.
    const auto reply = own(xcb_intern_atom_reply(connection_,
        xcb_intern_atom(connection_, false, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    return reply->atom;
}

QString XClose::title(Window window, std::uint32_t property) const
{
    if (property == XCB_ATOM_NONE)
        return {};
    const auto reply = own(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, false, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kPropertyLongs), nullptr));
    // Text is stored in units of 8 bits; an unset property has format 0 and gives an empty title.
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // WM_NAME may be Latin-1; _NET_WM_NAME and Qt's WM_NAME are UTF-8.
    if (reply->type == XCB_ATOM_STRING)
        return QString::fromLatin1(bytes, length);
    if (reply->type == atom("UTF8_STRING"))
        return QString::fromUtf8(bytes, length);
    return {};
}
