// A pointer for a headless wlroots compositor, which has no input device of its own: it
// makes a virtual pointer (wlr-virtual-pointer-unstable-v1) and keeps it until it is ended.
// The seat then has a pointer, and the compositor's own cursor commands (sway's
// "seat - cursor set|press|release") reach the programs under it as a user's pointer would.
// Prints "ready" once the pointer is made; 1 when the compositor offers no such pointers.

#include <wayland-client.h>

#include <stdio.h>
#include <string.h>

// The two interfaces, described by hand: only the requests used here are sent, but each
// table lists every request in the protocol's order, as the marshalling needs.
extern const struct wl_interface zwlr_virtual_pointer_v1_interface;
static const struct wl_interface* types[] = {
    NULL, NULL, NULL, NULL, NULL, &wl_seat_interface, &zwlr_virtual_pointer_v1_interface,
};
static const struct wl_message pointerRequests[] = {
    {"motion", "uff", types},      {"motion_absolute", "uuuuu", types},
    {"button", "uuu", types},      {"axis", "uuf", types},
    {"frame", "", types},          {"axis_source", "u", types},
    {"axis_stop", "uu", types},    {"axis_discrete", "uufi", types},
    {"destroy", "", types},
};
const struct wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, NULL,
};
static const struct wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", types + 5},
    {"destroy", "", types},
};
static const struct wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, NULL,
};

static struct wl_proxy* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, managerInterface.name) == 0)
        manager = wl_registry_bind(registry, name, &managerInterface, 1);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, globalRemove};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual-pointer: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!manager) {
        fprintf(stderr, "virtual-pointer: the compositor offers no virtual pointers\n");
        return 1;
    }
    // No seat named: the compositor's default one.
    wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, NULL, NULL);
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
