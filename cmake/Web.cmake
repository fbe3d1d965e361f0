# The browser build: WebAssembly + WebGL 2 through Debian's emscripten, against the
# libraries tools/web-deps.sh built into its cache (VELMORA_WEB_DEPS). None of emscripten's
# ports is used: each would download.
set(VELMORA_WEB_DEPS "${CMAKE_SOURCE_DIR}/.web-deps/prefix" CACHE PATH "Prefix of tools/web-deps.sh")
if(NOT EXISTS "${VELMORA_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "No web libraries in ${VELMORA_WEB_DEPS}: run tools/web-deps.sh first")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${VELMORA_WEB_DEPS}")
list(PREPEND CMAKE_PREFIX_PATH "${VELMORA_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WEB_DEPS}/lib/pkgconfig")
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)

# The header-only libraries come as headers alone; their targets are made here.
foreach(lib nlohmann_json glm)
  file(WRITE "${CMAKE_BINARY_DIR}/web-config/${lib}Config.cmake"
       "add_library(${lib}::${lib} INTERFACE IMPORTED)\n"
       "target_include_directories(${lib}::${lib} INTERFACE \"${VELMORA_WEB_DEPS}/include\")\n")
  file(WRITE "${CMAKE_BINARY_DIR}/web-config/${lib}ConfigVersion.cmake"
       "set(PACKAGE_VERSION 3.11)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${lib}_DIR "${CMAKE_BINARY_DIR}/web-config" CACHE PATH "" FORCE)
endforeach()

# <coroutine> and <epoxy/gl.h> stand-ins; the tracker's maths with WebAssembly SIMD; C++
# exceptions are the app's failure path, so they stay on (native wasm exceptions).
include_directories(SYSTEM "${CMAKE_SOURCE_DIR}/src/platform/compat")
# clang 14 warns that the experimental coroutine names it finds through that header will
# go; they are the only ones this C++ library has.
add_compile_options(-msimd128 -fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
