# SPDX-License-Identifier: GPL-3.0-or-later
# The browser build's libraries, as scripts/web-deps builds them with emscripten from Debian's
# source packages: found in its cache the way the native build finds Debian's.
set(BALLCHAIN_WEB_PREFIX "$ENV{HOME}/.cache/ballchain/web/prefix" CACHE PATH
    "the libraries scripts/web-deps built")
if(NOT EXISTS ${BALLCHAIN_WEB_PREFIX}/.built-imgui)
  message(FATAL_ERROR "no browser libraries in ${BALLCHAIN_WEB_PREFIX}; run scripts/web-deps")
endif()
list(APPEND CMAKE_PREFIX_PATH ${BALLCHAIN_WEB_PREFIX})
list(APPEND CMAKE_FIND_ROOT_PATH ${BALLCHAIN_WEB_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${BALLCHAIN_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
link_directories(${BALLCHAIN_WEB_PREFIX}/lib)
# WebGL 2 comes with emscripten's own GL library, which the link options below choose.
add_library(OpenGL::GL INTERFACE IMPORTED)
set(IMGUI_BACKEND_SOURCES ${BALLCHAIN_WEB_PREFIX}/share/imgui/backends CACHE PATH "")
set(IMGUI_BACKEND_HEADERS ${BALLCHAIN_WEB_PREFIX}/include/imgui/backends CACHE PATH "")
# No C++ exceptions caught: with them every call goes through a JavaScript wrapper that, when the
# page's frame loop takes over, gives back the stack that the game's objects live on (see
# frontend/main_loop.h). What throws there is a bad command line or a broken file: the page passes
# neither.
# Static builds name their targets -static; the game links them by the usual names.
find_package(SDL2 REQUIRED CONFIG PATHS ${BALLCHAIN_WEB_PREFIX}/lib/cmake/SDL2 NO_DEFAULT_PATH)
find_package(SDL2_mixer REQUIRED)
foreach(lib SDL2::SDL2 SDL2_mixer::SDL2_mixer)
  if(NOT TARGET ${lib})
    add_library(${lib} INTERFACE IMPORTED)
    target_link_libraries(${lib} INTERFACE ${lib}-static)
  endif()
endforeach()
