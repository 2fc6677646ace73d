# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Sourced, not run.

BREVORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BREVORA_BUILD="$BREVORA_ROOT/build"

# Installs the Debian packages of "$@" that are not installed yet.
brevora_install() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

brevora_build() {
    # fonts-liberation2: faces with Arial's widths, the nearest to the window's design;
    # fonts-liberation: Liberation Sans Narrow, for captions too wide for their room;
    # qt6-tools-dev and qt6-l10n-tools: lupdate and lrelease for the catalogues;
    # qt6-translations-l10n: Qt's own words (dialog buttons) in the user's language;
    # dbus-daemon: the private session bus of the notification tests;
    # desktop-file-utils and appstream: the validators the install test runs;
    # libimage-exiftool-perl: a second reader of the copies' metadata.
    brevora_install g++ make cmake pkg-config qt6-base-dev qt6-svg-dev libgl-dev libjpeg62-turbo-dev \
        libgtest-dev libgmock-dev fonts-liberation2 fonts-liberation qt6-tools-dev qt6-l10n-tools \
        qt6-translations-l10n dbus-daemon desktop-file-utils appstream \
        fusefat dosfstools libimage-exiftool-perl ccache
    # ccache keyed on paths relative to the checkout, so a second checkout reuses the first's objects.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$BREVORA_ROOT")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
    cmake -S "$BREVORA_ROOT" -B "$BREVORA_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DBREVORA_WERROR=ON "$@"
    cmake --build "$BREVORA_BUILD" -j"$(nproc)"
}
