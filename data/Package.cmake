# The Debian package, built by CPack from the install rules (scripts/package builds an
# optimised tree and runs it; the package test runs it on the tree at hand). It installs
# under /usr whatever prefix the tree was configured with: nothing installed depends on the
# prefix, the helper and the libraries being found relative to the program.

# CPack installs what is built and builds nothing itself (its "preinstall" step would
# otherwise build every target, tests included, while they may run): scripts/package builds
# first, and the package test packages the tree it is part of.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisquel-razu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "${RAZU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAZU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "desktop companion that sends snaps, voice notes and meetings to Brisquel")
set(CPACK_PACKAGE_DESCRIPTION
    "Brisquel Vuze sits in the desktop's tray and connects this computer to the
Brisquel work-tracking service. Every capture is queued on disk and uploaded
to the service as an entry of the user's diary, and retried until the service
has it.

It takes snaps of a screen area, the whole screen or the clipboard; records
voice notes and meetings and transcribes them on this computer; keeps Rewind,
an optional memory of the screen with secrets painted over; and opens the hub
with the day's entries, commands and recent boards from its tray icon.")
# The libraries' packages from the binaries (dpkg-shlibdeps; the speech engine's libraries
# are the package's own), then what the program runs or reads at run time: Tesseract's
# English model for Rewind's text recognition, scrot for area snaps on X11. A keyring (the
# Secret Service) keeps the sign-in; without one the token is kept for the session only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# (dpkg-shlibdeps runs in the package's staging folder.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${RAZU_PRIVATE_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, scrot")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
# Wayland sessions: Qt's Wayland platform where the session has no X server; on sway and
# other wlroots desktops, area and screen snaps come from the desktop portal with its wlroots
# back end (which runs grim, and slurp for the area) beside a back end of the portal's Access
# interface (the GTK one), without which the portal offers no Screenshot interface. GNOME and
# KDE Plasma bring their own back ends.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "qt6-wayland, xdg-desktop-portal-wlr, xdg-desktop-portal-gtk, grim, slurp")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
