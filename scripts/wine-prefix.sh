# Sourced by the scripts that run the Windows build under Wine. make_wine_prefix DIR
# PORT... makes a fresh 64-bit prefix in DIR, exports WINEPREFIX and the rest of Wine's
# settings, and leaves its wineserver running (stop it with: wineserver -k).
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

# Re-runs the calling script ("$0" "$@") in a mount namespace of its own, unless it runs
# in one already, and there binds /dev/null over the machine's serial devices and console.
# As root that takes unshare -m; another user needs unprivileged user namespaces
# (unshare -rm; on some kernels: sysctl kernel.unprivileged_userns_clone=1).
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
