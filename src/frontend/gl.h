// SPDX-License-Identifier: GPL-3.0-or-later
// OpenGL 3.3 core entry points, straight from libGL (every function of the core profile is
// exported there on Linux, so no loader is needed); in the browser, WebGL 2 through OpenGL ES 3.0.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <emscripten/html5.h>
// Named by the desktop's font upload, which WebGL 2 never takes (it has no swizzle).
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace bc::frontend::gl {

#ifdef __EMSCRIPTEN__
// GLSL ES 3.00 wants the precisions said; these are what desktop GLSL gives.
inline constexpr const char* kShaderVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2DShadow;\n";
inline constexpr const char* kUiShaderVersion = "#version 300 es";
inline constexpr bool kTextureSwizzle = false;  // WebGL 2 has none
inline constexpr bool kEs = true;               // the context asked for: OpenGL ES 3.0
inline constexpr int kContextMajor = 3, kContextMinor = 0;
// The renderer behind the browser's WebGL (GL_RENDERER only says "WebKit WebGL").
inline constexpr unsigned kRendererName = 0x9246;  // UNMASKED_RENDERER_WEBGL
// The browser answers for kRendererName once its extension is on.
inline void askRendererName() {
  emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(),
                                    "WEBGL_debug_renderer_info");
}
#else
inline constexpr const char* kShaderVersion = "#version 330 core\n";
inline constexpr const char* kUiShaderVersion = "#version 330 core";
inline constexpr bool kTextureSwizzle = true;
inline constexpr bool kEs = false;  // the context asked for: OpenGL 3.3 core
inline constexpr int kContextMajor = 3, kContextMinor = 3;
inline constexpr unsigned kRendererName = GL_RENDERER;
inline void askRendererName() {}
#endif

}  // namespace bc::frontend::gl
