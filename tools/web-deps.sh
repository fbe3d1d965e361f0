#!/usr/bin/env bash
# Builds the libraries of the browser build from Debian's source packages with Debian's
# emscripten, into a cache folder (default .web-deps/ in the repository; WEB_DEPS_DIR says
# another). Nothing else is downloaded: emscripten's own ports would fetch, so none is used.
# The header-only libraries are copied from the Debian packages of the desktop build.
# A library already built with the same flags (its stamp file holds them) is skipped, so a
# second run costs seconds; changed flags rebuild it in its old build folder.
# Needs: emscripten, dpkg-dev, a deb-src line for the system's suite (added when missing).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cache="${WEB_DEPS_DIR:-$repo/.web-deps}"
src="$cache/src"
prefix="$cache/prefix"
jobs="${JOBS:-$(nproc)}"
mkdir -p "$src" "$prefix/include" "$prefix/lib/pkgconfig" "$cache/stamps"
export NODE_PATH=/usr/share/nodejs  # emscripten's JS optimiser needs Debian's acorn
# The page runs the camera tracker on a thread of its own: every object linked into it must
# be built with -pthread (shared memory and atomics), else the linker refuses it. The
# tracker's OpenCV adds WebAssembly SIMD below.
common_flags="-O2 -pthread"
log() { echo "web-deps: $*"; }
# built NAME: true when NAME was built with the flags in use now; done NAME records them.
built() { [[ -f "$cache/stamps/$1" && "$(cat "$cache/stamps/$1")" == "$common_flags" ]]; }
done_with() { echo "$common_flags" >"$cache/stamps/$1"; }

ensure_deb_src() {
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "adding a deb-src line for bookworm"
        cat >/etc/apt/sources.list.d/velmora-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update
    fi
}

# fetch PACKAGE: unpacks Debian's source package once (patches applied); prints its folder.
fetch() {
    local pkg="$1" dir
    dir="$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-[0-9]*" | head -n1)"
    if [[ -z "$dir" ]]; then
        (cd "$src" && apt-get source "$pkg" >&2)
        dir="$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-[0-9]*" | head -n1)"
    fi
    echo "$dir"
}

# cmake_lib NAME PACKAGE [CMAKE FLAGS...]: configures, builds and installs into the prefix.
cmake_lib() {
    local name="$1" pkg="$2"
    shift 2
    built "$name" && return
    local dir start=$SECONDS
    dir="$(fetch "$pkg")"
    log "building $name from $(basename "$dir") (log: $cache/build-$name.log)"
    emcmake cmake -S "$dir" -B "$cache/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_C_FLAGS="$common_flags" -DCMAKE_CXX_FLAGS="$common_flags" "$@" >"$cache/build-$name.log"
    cmake --build "$cache/build/$name" -j "$jobs" >>"$cache/build-$name.log"
    cmake --install "$cache/build/$name" >>"$cache/build-$name.log"
    done_with "$name"
    log "$name done in $((SECONDS - start)) s"
}

ensure_deb_src
# Every source package is unpacked first, one after another, so that the builds below can
# run side by side.
for pkg in zlib libpng1.6 libjpeg-turbo libsdl2 freetype libsdl2-ttf libsdl2-mixer bullet opencv; do
    fetch "$pkg" >/dev/null
done

# zlib's CMake file always adds a shared library whose Windows resource the Debian source
# drops, so its sources are compiled directly.
if ! built zlib; then
    dir="$(fetch zlib)"
    log "building zlib from $(basename "$dir")"
    mkdir -p "$cache/build/zlib"
    cp "$dir/zconf.h.in" "$prefix/include/zconf.h"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        emcc $common_flags -DHAVE_UNISTD_H -DHAVE_STDARG_H -I"$prefix/include" -c "$dir/$f.c" \
            -o "$cache/build/zlib/$f.o"
    done
    emar rcs "$prefix/lib/libz.a" "$cache/build/zlib/"*.o
    cp "$dir/zlib.h" "$prefix/include/"
    printf 'Name: zlib\nDescription: zlib compression library\nVersion: 1.2.13\nLibs: -L%s -lz\nCflags: -I%s\n' \
        "$prefix/lib" "$prefix/include" >"$prefix/lib/pkgconfig/zlib.pc"
    done_with zlib
fi
zlib_flags=(-DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a")

# Most of a library's time goes to its configure step, one check after another, so the
# independent chains run side by side: SDL2 and OpenCV, the slowest, start first.
sdl2() {
    cmake_lib sdl2 libsdl2 -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST=OFF
}
opencv() {
    # Only the tracker's modules, with WebAssembly SIMD through OpenCV's universal intrinsics;
    # its parallel loops run on its own pthreads pool.
    common_flags="$common_flags -msimd128" cmake_lib opencv opencv \
        -DBUILD_LIST=core,imgproc,features2d,calib3d,video,flann -DCV_ENABLE_INTRINSICS=ON \
        -DCPU_BASELINE= -DCPU_DISPATCH= -DBUILD_WASM_INTRIN_TESTS=OFF -DWITH_PTHREADS_PF=ON -DCV_TRACE=OFF \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_opencv_apps=OFF \
        -DBUILD_ZLIB=OFF -DWITH_PNG=OFF -DWITH_JPEG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF \
        -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF \
        -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_GTK=OFF \
        -DWITH_V4L=OFF -DWITH_1394=OFF -DWITH_ADE=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF \
        -DWITH_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_FLATBUFFERS=OFF \
        -DWITH_OPENMP=OFF -DWITH_TBB=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF -DWITH_CAROTENE=OFF \
        -DOPENCV_GENERATE_PKGCONFIG=OFF "${zlib_flags[@]}"
}
sdl2 &
sdl2_job=$!
opencv &
opencv_job=$!

cmake_lib libpng libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib_flags[@]}"
# CMake's type-size checks misread under emscripten; the sizes are those of wasm32.
cmake_lib libjpeg-turbo libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=ON -DWITH_SIMD=OFF \
    -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE
# FreeType's bundled zlib would duplicate zlib's symbols: it links the one above.
cmake_lib freetype freetype -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON "${zlib_flags[@]}"
cmake_lib bullet bullet -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
# Header-only libraries, the versions the desktop build uses. tinyobjloader's code lives in
# its header; the object Debian builds from it is compiled here.
if ! built headers; then
    cp -r /usr/include/nlohmann /usr/include/toml++ /usr/include/glm "$prefix/include/"
    cp /usr/include/tiny_obj_loader.h "$prefix/include/"
    mkdir -p "$cache/build/tinyobjloader"
    printf '#define TINYOBJLOADER_IMPLEMENTATION\n#include "tiny_obj_loader.h"\n' \
        >"$cache/build/tinyobjloader/tiny_obj_loader.cc"
    em++ $common_flags -fwasm-exceptions -I"$prefix/include" -c "$cache/build/tinyobjloader/tiny_obj_loader.cc" \
        -o "$cache/build/tinyobjloader/tiny_obj_loader.o"
    emar rcs "$prefix/lib/libtinyobjloader.a" "$cache/build/tinyobjloader/tiny_obj_loader.o"
    printf 'Name: tinyobjloader\nDescription: Wavefront OBJ loader\nVersion: 2rc10\nLibs: -L%s -ltinyobjloader\nCflags: -I%s\n' \
        "$prefix/lib" "$prefix/include" >"$prefix/lib/pkgconfig/tinyobjloader.pc"
    printf 'Name: tomlplusplus\nDescription: TOML parser, header-only\nVersion: 3.3.0\nCflags: -I%s\n' \
        "$prefix/include" >"$prefix/lib/pkgconfig/tomlplusplus.pc"
    done_with headers
fi
wait "$sdl2_job"
cmake_lib sdl2-ttf libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" \
    -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a"
# The app's sounds are WAV files, which SDL_mixer reads without any codec library.
cmake_lib sdl2-mixer libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_WAVE=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2"
# Their CMake files write no pkg-config file for emscripten; the app's build looks for one.
for lib in "SDL2_ttf sdl2 freetype2" "SDL2_mixer sdl2"; do
    read -r name requires <<<"$lib"
    printf 'Name: %s\nDescription: %s\nVersion: 2\nRequires: %s\nLibs: -L%s -l%s\nCflags: -I%s/SDL2\n' \
        "$name" "$name" "$requires" "$prefix/lib" "$name" "$prefix/include" >"$prefix/lib/pkgconfig/$name.pc"
done
wait "$opencv_job"
log "libraries ready in $prefix"
