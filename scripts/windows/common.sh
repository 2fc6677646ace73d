# Shared by scripts/windows/toolchain, build and test. Sourced, not run.

source "$(dirname "${BASH_SOURCE[0]}")/../setup-common.sh"

BREVORA_WIN64_TOOLCHAIN="${BREVORA_WIN64_TOOLCHAIN:-$HOME/.cache/brevora-win64}"
BREVORA_WIN64_BUILD="${BREVORA_WIN64_BUILD:-$BREVORA_ROOT/build-win64}"
BREVORA_WIN64_CMAKE_TOOLCHAIN="$BREVORA_ROOT/scripts/windows/mingw-w64.cmake"
export BREVORA_WIN64_TOOLCHAIN

# The archive to unpack instead of building: named, or the shared cache
# beside the repository when there is one.
brevora_win64_archive() {
    if [ -n "${BREVORA_WIN64_TOOLCHAIN_ARCHIVE:-}" ]; then
        echo "$BREVORA_WIN64_TOOLCHAIN_ARCHIVE"
    elif [ -f "$BREVORA_ROOT/../shared/toolchains/brevora-win64-toolchain.tar.xz" ]; then
        echo "$(cd "$BREVORA_ROOT/../shared/toolchains" && pwd)/brevora-win64-toolchain.tar.xz"
    fi
}

# Whether the folder holds a finished toolchain (Qt, libjpeg-turbo, GoogleTest).
brevora_win64_ready() {
    [ -f "$BREVORA_WIN64_TOOLCHAIN/qt6/lib/cmake/Qt6/Qt6Config.cmake" ] &&
        [ -f "$BREVORA_WIN64_TOOLCHAIN/libjpeg-turbo/lib/libjpeg.a" ] &&
        [ -f "$BREVORA_WIN64_TOOLCHAIN/googletest/lib/libgtest.a" ]
}

# The Debian packages the cross build and the Wine tests need: `wine`
# brings the wine, wineboot and wineserver commands the scripts call,
# `wine64` the 64-bit loader they start (the wallpapers: real photographs
# for comparing the copies with Linux's; Qt's catalogues, which the
# packages ship; locales: German under Wine; tesseract reads the window's
# captions back).
brevora_win64_packages() {
    brevora_install g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        cmake ninja-build googletest wine wine64 nsis icoutils zip unzip xvfb xauth \
        imagemagick xdotool libimage-exiftool-perl lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 \
        fonts-liberation2 fonts-liberation qt6-translations-l10n locales tesseract-ocr tesseract-ocr-eng
}

brevora_win64_version() {
    sed -n 's/^project(Brevora VERSION \([0-9.]*\).*/\1/p' "$BREVORA_ROOT/CMakeLists.txt"
}

brevora_seconds_since() {
    echo $(( $(date +%s) - $1 ))
}

# Configures the Linux build without building it (the icon renderer is all
# the Windows build takes from it).
brevora_build_configure_only() {
    brevora_install g++ make cmake pkg-config qt6-base-dev qt6-svg-dev libgl-dev libjpeg62-turbo-dev \
        libgtest-dev libgmock-dev
    cmake -S "$BREVORA_ROOT" -B "$BREVORA_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVORA_WERROR=ON
}
