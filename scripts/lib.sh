# Sourced by every script here, first: what they share, so that each script says only
# what it does. $top is the project's root.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# install_deps [PACKAGE...]: installs the Debian packages the terminal needs to build, run
# and be tested, and the named ones, but only those that are missing. Uses sudo when not
# run as root.
install_deps() {
    local package status missing=() as_root=()
    for package in cmake ninja-build g++ pkg-config dpkg-dev file \
        qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libqt6test6 \
        libmosquitto-dev qtkeychain-qt6-dev libssl-dev \
        libqt6svg6 fonts-dejavu-core fonts-liberation2 \
        xvfb xauth x11-utils imagemagick appstream "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
        [[ "$status" == ii* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The libraries built for Windows (scripts/build-qt-windows, scripts/build-windows-libs)
# are kept here, outside the work tree, each in a folder named after its version that
# holds a file .complete once it is installed whole.
windows_cache=${HX711_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/hx711-terminal}
# Qt's host tools (moc, rcc, uic) are Debian's own: how a cross build of Qt for Windows,
# or of a library against it, finds them.
qt_host_tools=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# download_debian_sources DIR SOURCE=VERSION...: downloads the named Debian source
# packages (the .dsc, the upstream tarball and Debian's changes) into DIR, through apt
# from the same places as the machine's own packages: a private list of source archives,
# made from its package lists and kept in DIR/apt, so that the machine's apt setup is
# left as it was. apt checks each file against the archive's signed index.
download_debian_sources() {
    local dir=$1 list
    shift
    mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -e "$list" ] && sed 's/^Types:.*/Types: deb-src/' "$list" >"$dir/apt/sources.list.d/${list##*/}"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$dir/apt/sources.list"
    else
        : >"$dir/apt/sources.list"
    fi
    local apt_options=(
        -o "Dir::Etc::SourceList=$dir/apt/sources.list"
        -o "Dir::Etc::SourceParts=$dir/apt/sources.list.d"
        -o "Dir::State::Lists=$dir/apt/lists"
        -o "Dir::Cache=$dir/apt/cache"
        -o "APT::Sandbox::User=root"
    )
    apt-get "${apt_options[@]}" update -q >/dev/null
    (cd "$dir" && apt-get "${apt_options[@]}" source -q --download-only "$@" >/dev/null)
}

# at_exit COMMAND [ARG...]: runs COMMAND when the script exits, the last given first. What
# it stops may have ended already, so its complaints are not shown.
exit_steps=()
at_exit() {
    exit_steps=("$(printf '%q ' "$@")" "${exit_steps[@]}")
    trap '{ for step in "${exit_steps[@]}"; do eval "$step" || true; done; } 2>/dev/null' EXIT
}

# wait_until COMMAND...: runs COMMAND every tenth of a second until it succeeds, for five
# seconds at the most.
wait_until() {
    local _
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    echo "gave up waiting for: $*" >&2
    return 1
}

# The build variants are CMake's presets (CMakePresets.json), each in a folder of its
# own: build/ for the default one, build-NAME/ for the others. CMake reads the presets
# from the current folder, so it runs at the top.
binary_dir() {
    if [ "$1" = default ]; then echo "$top/build"; else echo "$top/build-$1"; fi
}
in_top() { (cd "$top" && "$@"); }
# configure_preset PRESET [CMAKE_ARG...] configures a variant, quietly; build_preset
# configures and builds it.
configure_preset() { in_top cmake --preset "$@" >/dev/null; }
build_preset() {
    configure_preset "$@"
    in_top cmake --build --preset "$1"
}

# build_windows PRESET [CMAKE_ARG...]: cross-builds a Windows variant against the Qt for
# Windows that scripts/build-qt-windows builds once and keeps, and the MQTT libraries of
# scripts/build-windows-libs, which the presets find in HX711_QT_WINDOWS,
# HX711_OPENSSL_WINDOWS, HX711_MOSQUITTO_WINDOWS and HX711_QTKEYCHAIN_WINDOWS. Leaves in
# windows_library_dirs the folders of the libraries a Windows program built here imports:
# Qt's, the MQTT libraries', the compiler's runtime, mingw-w64's own.
mingw=x86_64-w64-mingw32
build_windows() {
    # The icon's raster sizes are drawn from its SVG on the host.
    install_deps librsvg2-bin imagemagick
    HX711_QT_WINDOWS=$("$top/scripts/build-qt-windows" | tail -n1)
    local libraries
    mapfile -t libraries < <("$top/scripts/build-windows-libs")
    HX711_OPENSSL_WINDOWS=${libraries[0]}
    HX711_MOSQUITTO_WINDOWS=${libraries[1]}
    HX711_QTKEYCHAIN_WINDOWS=${libraries[2]}
    export HX711_QT_WINDOWS HX711_OPENSSL_WINDOWS HX711_MOSQUITTO_WINDOWS HX711_QTKEYCHAIN_WINDOWS
    local runtime
    runtime=$(dirname "$($mingw-g++-posix -print-file-name=libstdc++-6.dll)")
    windows_library_dirs=("$HX711_QT_WINDOWS/bin" "${libraries[@]/%//bin}" "$runtime" "/usr/$mingw/lib")
    build_preset "$@"
}

# start_simulator PORT [LOG [INPUT]]: starts the scale simulator of the default build on a
# pseudo-terminal linked at PORT, its output going to LOG, and stops it at exit. It reads
# what it weighs (load, noise, drift lines) from INPUT, a FIFO the script writes, if given.
start_simulator() {
    "$(binary_dir default)/tools/scale-simulator" --link "$1" <"${3:-/dev/null}" >"${2:-/dev/null}" &
    at_exit kill "$!"
    wait_until test -e "$1"
}

# start_test_broker DIR: starts Debian's MQTT broker, mosquitto, for the tests on a free
# loopback port with a configuration in DIR, leaves the port in test_broker_port, and
# stops it at exit.
start_test_broker() {
    local dir=$1 attempt
    mkdir -p "$dir"
    for attempt in $(seq 20); do
        test_broker_port=$((20000 + RANDOM % 40000))
        # Started as root it would become the user mosquitto; it stays the caller.
        printf 'user %s\nlistener %s 127.0.0.1\nallow_anonymous true\nlog_dest stderr\n' \
            "$(id -un)" "$test_broker_port" >"$dir/mosquitto.conf"
        mosquitto -c "$dir/mosquitto.conf" 2>"$dir/log" &
        at_exit kill "$!"
        if wait_until grep -qe 'listen socket on port' -e 'Error' "$dir/log" &&
            grep -q 'listen socket on port' "$dir/log"; then
            return 0
        fi
    done
    echo "could not start the test broker: $(cat "$dir/log")" >&2
    return 1
}

# use_private_user_folders: gives the programs this script starts data and settings folders
# of their own, removed at exit, so that the recordings and settings of a run for pictures
# or checks never reach the user's own.
use_private_user_folders() {
    XDG_DATA_HOME=$(mktemp -d)
    XDG_CONFIG_HOME=$(mktemp -d)
    export XDG_DATA_HOME XDG_CONFIG_HOME
    at_exit rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
}

# start_private_display: starts an X server of the script's own on a free display, leaves
# DISPLAY naming it, and stops it at exit.
start_private_display() {
    local number
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    at_exit kill "$!"
    wait_until test -s "$number"
    export DISPLAY=:$(<"$number") QT_QPA_PLATFORM=xcb
    rm -f "$number"
}

# build_modem_lines_shim FILE: a pseudo-terminal has no modem lines, so Wine's serial code
# needs this shim preloaded to set DTR and to wait for bytes; a real COM port needs nothing
# of the kind.
build_modem_lines_shim() {
    gcc -O2 -Wall -Wextra -Werror -shared -fPIC -o "$1" "$top/tests/wine/modem_lines.c" -ldl
}

# The COM ports of the Windows tests, each the port end of a null-modem pair.
wine_test_ports=(COM21 COM22 COM23 COM24)
# What Wine and the modem-line shim take to install.
wine_packages=(wine wine64 fonts-wine fonts-liberation2 gcc)

# make_wine_prefix DIR PORT... makes a fresh 64-bit prefix in DIR, exports WINEPREFIX and
# the rest of Wine's settings, and leaves its wineserver running until the script exits.
#
# A fresh prefix maps COM1 to /dev/ttyS0, the machine's console, and maps it again each
# time the prefix starts. So, right after the prefix is made and before anything lists or
# opens a port, every com link is removed and an empty folder put in its place, which Wine
# leaves alone; the given ports (names such as COM21) are registered as the system's
# serial ports, leading to /dev/null until a pseudo-terminal is mapped there. The caller
# runs in a mount namespace of its own where the machine's serial devices are /dev/null
# as well (see enter_private_devices).
make_wine_prefix() {
    local dir=$1 port number
    shift
    export WINEPREFIX=$dir WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$dir"
    at_exit wineserver -k
    wineboot -i >/dev/null 2>&1
    rm -f "$dir"/dosdevices/com*
    for number in $(seq 256); do
        mkdir -p "$dir/dosdevices/com$number"
    done
    for port in "$@"; do
        rmdir "$dir/dosdevices/${port,,}"
        wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d /dev/null /f >/dev/null 2>&1
    done
    # Wine's own faces and Liberation Sans, else text falls back to a serif face.
    cp /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf \
        "$dir/drive_c/windows/Fonts/"
    # The registered ports are mapped as the prefix starts again; from then on it runs
    # until told to stop, so that nothing maps them anew.
    wineserver -k
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1
}

# enter_private_devices "$@": re-runs the calling script in a mount namespace of its own,
# unless it runs in one already, and there binds /dev/null over the machine's serial
# devices and console. As root that takes unshare -m; another user needs unprivileged
# user namespaces (unshare -rm; on some kernels: sysctl kernel.unprivileged_userns_clone=1).
enter_private_devices() {
    if [ -z "${HX711_PRIVATE_DEVICES:-}" ]; then
        local as=(--map-root-user)
        [ "$(id -u)" -ne 0 ] || as=()
        HX711_PRIVATE_DEVICES=1 exec unshare "${as[@]}" --mount --propagation private "$0" "$@"
    fi
    local device
    for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/console; do
        [ -e "$device" ] && mount --bind /dev/null "$device"
    done
    return 0
}
