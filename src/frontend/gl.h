// SPDX-License-Identifier: GPL-3.0-or-later
// OpenGL 3.3 core entry points, straight from libGL (every function of the core profile is
// exported there on Linux, so no loader is needed).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
