# `cpack -G DEB` in the build folder: a Debian package of what `cmake --install` installs.
set(CPACK_PACKAGE_NAME farblabor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Farblabor")
set(FARBLABOR_MAINTAINER "Farblabor <farblabor@localhost>" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${FARBLABOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demonstration of elementary image processing")
# Lines of at most 80 characters, as Debian's package tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Farblabor shows on one picture what elementary image processing does:
a 3x3 filter typed into a grid, with a divisor and three border
treatments, twelve named presets, colour operations, mirror, flip and
quarter turn. The arithmetic at one pixel can be followed in the
Pixel-Lupe. German user interface; the command line applies the same
operations to files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Packaging installs what is built and builds nothing itself: `make package` builds the program
# and the man page only, not the tests and benchmarks that `all` holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries and what they need come from dpkg-shlibdeps; nothing of it is written here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps finds, which cannot see what Qt loads at run time:
# - qt6-image-formats-plugins: the TIFF and WebP readers, loaded as plugins (GIF, ICO, JPEG and
#   the X11 platform plugin come with libqt6gui6, which the program links to);
# - fonts-dejavu-core: the window's layout is measured in the font that stands in for Verdana;
# - qt6-translations-l10n: Qt's own texts in German, loaded at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, fonts-dejavu-core, qt6-translations-l10n")

include(CPack)
