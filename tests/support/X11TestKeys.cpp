#include "support/X11TestKeys.h"

#include "support/X11Client.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace razu::test {

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool pointerTaken() {
    const X11Client client = connectX11();
    xcb_connection_t* c = client.connection;
    if (!c) return false;
    const xcb_screen_t* screen = client.screen;
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, screen->root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool taken = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    std::free(reply);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_disconnect(c);
    return taken;
}

bool cancelPointerSelection() {
    for (int i = 0; i < 20 && pointerTaken(); ++i) {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTest::qWait(250);
    }
    return !pointerTaken();
}

OtherX11Client::OtherX11Client() {
    const X11Client client = connectX11();
    if (!client.connection) return;
    connection_ = client.connection;
    root_ = client.screen->root;
}

OtherX11Client::~OtherX11Client() {
    if (!connection_) return;
    ungrabAll();
    xcb_disconnect(connection_);
}

bool OtherX11Client::grab(std::uint16_t modifiers, std::uint32_t keysym) {
    if (!connection_) return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t keycode = keycodes ? keycodes[0] : 0;
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    if (keycode == 0) return false;
    return grabKeycode(modifiers, keycode);
}

bool OtherX11Client::grabKeycode(std::uint16_t modifiers, std::uint8_t keycode) {
    if (!connection_) return false;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
        std::free(error);
        return false;
    }
    grabs_.emplace_back(keycode, modifiers);
    return true;
}

void OtherX11Client::ungrabAll() {
    for (const auto& [keycode, modifiers] : grabs_)
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
    grabs_.clear();
    // A round trip, so the server has released the grabs before the test goes on.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace razu::test
