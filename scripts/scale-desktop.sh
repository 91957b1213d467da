# Sourced by the scripts that look at the terminal as its user does: starts a private X
# server and the scale simulator at the port named by the first argument, stops both when
# the script exits, and leaves DISPLAY naming that server. The simulator reads what it
# weighs from the file named by the second argument, if given (a FIFO the script writes).
start_scale_desktop() {
    local port=$1 input=${2:-/dev/null} simulator=${BUILD_DIR:-$top/build}/tools/scale-simulator
    local display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    local xvfb=$!
    "$simulator" --link "$port" <"$input" >/dev/null &
    trap "kill $! $xvfb 2>/dev/null" EXIT
    for _ in $(seq 50); do [ -e "$port" ] && [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
}
