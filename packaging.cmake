# SPDX-License-Identifier: GPL-3.0-or-later
# `make package`: a Debian package of the installed game, through CPack. Library dependencies are
# found by dpkg-shlibdeps from the program itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ballchain)
set(CPACK_PACKAGE_VENDOR "The ballchain developers")
set(CPACK_PACKAGE_CONTACT "The ballchain developers <ballchain@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Hold the mouse or a finger on the screen to aim the waiting ball, let go\n"
    "to shoot it, and bring every ball of the level onto its goal floor. Balls\n"
    "that land on chain boards release the next ball, and the menu opens\n"
    "levels as you progress.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: libGL (SDL opens it) and a font. Mesa's
# drivers are what most machines draw with, but a vendor's libGL serves as well.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, fonts-dejavu-core | fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/data/debian-layout.cmake)
# For that script, which sees only CPack's variables.
set(CPACK_BALLCHAIN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BALLCHAIN_STRIP ${CMAKE_STRIP})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
