#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace razu::test {

// Types keys into the test display through xdotool; true when it ran and succeeded.
bool xdotool(const QStringList& arguments);

// Whether another client (a selection tool, say) holds the pointer: a grab of our own is
// refused then.
bool pointerTaken();

// Ends an area selection that holds the pointer by pressing Escape until it lets go: the
// selection tool takes the keyboard a moment after the pointer, and a key pressed before
// that goes to the window in front. True when the pointer is free again.
bool cancelPointerSelection();

// A second X client of the test display that can hold key grabs, standing for another
// program that already owns a chord.
class OtherX11Client {
public:
    OtherX11Client();
    ~OtherX11Client();
    OtherX11Client(const OtherX11Client&) = delete;
    OtherX11Client& operator=(const OtherX11Client&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Grabs the key of keysym with exactly the X modifier mask on the root window; true
    // when the server granted it (false for BadAccess: someone holds it already).
    bool grab(std::uint16_t modifiers, std::uint32_t keysym);
    bool grabKeycode(std::uint16_t modifiers, std::uint8_t keycode);
    void ungrabAll();

    xcb_connection_t* connection() const { return connection_; }

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> grabs_;
};

} // namespace razu::test
