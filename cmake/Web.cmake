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

# The camera tracker runs on threads of its own, so drawing keeps the display's rate while
# a detection runs, and pictures are decoded ahead on another: pthreads on shared memory,
# which browsers give only to a cross-origin isolated page (velmora-server sends the
# headers). The pool is made when the page loads, as a thread made later would wait for
# the main thread to be free: the tracking worker and OpenCV's parallel loops share
# VELMORA_TRACKER_THREADS of it, the tracker's optical flow beside a detection has one, the
# picture decoder one and the text pictures one.
set(VELMORA_TRACKER_THREADS 4 CACHE STRING "Threads of the page's camera tracker: the worker and its helpers")
math(EXPR pool "${VELMORA_TRACKER_THREADS} + 3")
add_compile_options(-pthread)
add_compile_definitions(VELMORA_TRACKER_THREADS=${VELMORA_TRACKER_THREADS})
# Memory still grows: the page's scripts then look up the grown memory before each use of
# it, which costs little beside running out of a fixed size.
add_link_options(-pthread -sPTHREAD_POOL_SIZE=${pool} -Wno-pthreads-mem-growth)

# With threads, this emscripten's libunwind keeps the landing-pad context (where a thrown
# exception finds its catch clauses) thread-local, but clang 14 writes it at a plain
# address: the write lands at address 0 and no typed catch ever matches, so every error the
# app means to report ends the page. The same libunwind source, built with the context as
# the plain global clang 14 writes, takes the place of the library's. Two threads that
# throw at the same instant share it, as any clang 14 build with threads does.
set(unwind_source "${EMSCRIPTEN_ROOT_PATH}/system/lib/libunwind")
add_library(velmora_wasm_unwind STATIC "${unwind_source}/src/Unwind-wasm.c")
target_include_directories(velmora_wasm_unwind SYSTEM PRIVATE "${unwind_source}/include" "${unwind_source}/src")
target_compile_definitions(velmora_wasm_unwind PRIVATE _Thread_local= __USING_WASM_EXCEPTIONS__ NDEBUG
                                                       _LIBUNWIND_DISABLE_VISIBILITY_ANNOTATIONS)
target_compile_options(velmora_wasm_unwind PRIVATE -std=c11 -w)
link_libraries(velmora_wasm_unwind)
