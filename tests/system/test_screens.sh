#!/usr/bin/env bash
# The first window, with no saved place, on a small screen and on a scaled one: it opens
# whole on the screen, frame included, and a saved place is kept as it was.
# usage: test_screens.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT

# first_window_whole WxH SCALE: a first start on that screen at that scale.
first_window_whole() {
    local screen_w=${1%x*} screen_h=${1#*x} g
    start_desktop_screen "$1"
    fresh_copy "$APP_BUILT"
    QT_SCALE_FACTOR=$2 start_app
    await 20 "the window framed" frame_geometry "$WIN"
    # The window manager may still be placing it: its frame settles within the screen.
    whole() {
        local x y w h
        read -r x y w h < <(frame_geometry "$WIN")
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
    }
    wait_for 10 whole || fail "on $1 at scale $2 the window is at $(frame_geometry "$WIN")"
    g=$(frame_geometry "$WIN")
    echo "on $1 at scale $2: $g"
    wmctrl -i -c "$WIN"
    app_ends 0
    stop_desktop
    rm -rf "$WORK"
}
APP_BUILT=$1
first_window_whole 1024x768 1
first_window_whole 1920x1080 2

# A saved place is the user's: it stays, even partly off the screen.
start_desktop_screen 1024x768
fresh_copy "$APP_BUILT"
printf '%s\r\n' "[TApplication.Form1]" "Form1_Left=700" "Form1_Top=100" >"$WORK/growmeter.ini"
start_app
await 20 "the window framed" frame_geometry "$WIN"
at_saved_place() { [[ $(frame_geometry "$WIN") == "700 100 "* ]]; }
wait_for 10 at_saved_place || fail "the saved place 700,100 became $(frame_geometry "$WIN")"
wmctrl -i -c "$WIN"
app_ends 0
echo "all passed"
