// The browser build's GL: WebGL 2 through emscripten's OpenGL ES 3.0 header, whose entry
// points are linked directly rather than loaded at run time.
#pragma once
#include <GLES3/gl3.h>
