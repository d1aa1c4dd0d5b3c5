#!/usr/bin/env bash
# Tray mode and the About window on a real X display with openbox and trayer:
# usage: test_tray.sh /path/to/growmeter
set -euo pipefail
. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib.sh"

work=$(mktemp -d)
# A copy of its own, so the settings and log files beside it stay in the scratch folder.
cp "$1" "$work/growmeter"
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_for DESCRIPTION COMMAND...: polls the command until it succeeds, for at most 20 s.
wait_for() {
    local what=$1
    shift
    local _
    for _ in $(seq 400); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "timed out waiting for: $what"
}

mapped() { [[ $(xwininfo -id "$1" 2>/dev/null) == *'Map State: IsViewable'* ]]; }
unmapped() { ! mapped "$1"; }
# The window Qt embeds into the tray host has the program's name as its title.
icon_window() {
    local w
    for w in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -tree -id "$w" 2>/dev/null
    done | awk '/"growmeter": \("growmeter"/ { print $1; exit }'
}
icon_shown() { [ -n "$(icon_window)" ]; }
icon_gone() { ! icon_shown; }
window_named() { xdotool search --name "$1" 2>/dev/null | head -n1; }
found() { [ -n "$(window_named "$1")" ]; }
press() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$2"
}
click_icon() {
    local icon
    icon=$(icon_window)
    [ -n "$icon" ] || fail "no icon to click"
    xdotool mousemove --window "$icon" 10 10 click "$1"
}

# libdbus keeps a buffer from Qt's look for a session bus until the process ends;
# a sanitizer build would count it as our leak.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start_desktop tray
# Without a session bus Qt has no StatusNotifierItem host to find and uses XEmbed.
(cd "$work" && exec env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ./growmeter) &
app_pid=$!

wait_for "main window" found '^Growmeter - created by'
main=$(window_named '^Growmeter - created by')
wait_for "main window mapped" mapped "$main"
wait_for "icon embedded at start-up" icon_shown

# F1 shows About centred on the desktop, F1 in About hides it.
press "$main" F1
wait_for "About window" found '^About$'
about=$(window_named '^About$')
wait_for "About mapped" mapped "$about"
# openbox frames the window shortly after it is mapped; its place is known only then.
about_geometry() {
    local x y w h fl ft
    read -r x y w h < <(xwininfo -id "$about" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    read -r fl _ ft _ < <(xprop -id "$about" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,/ /gp')
    [ -n "${ft:-}" ] || return 1
    echo "${w}x$h frame at $((x - fl)),$((y - ft))"
}
about_centred() { [ "$(about_geometry)" = "399x232 frame at $(((1600 - 399) / 2)),$(((1000 - 232) / 2))" ]; }
for _ in $(seq 400); do
    about_centred && break
    sleep 0.05
done
about_centred || fail "About is $(about_geometry || echo 'not framed')"
[[ $(xprop -id "$about" _NET_WM_WINDOW_TYPE) == *UTILITY* ]] || fail "About would get a taskbar entry"
press "$about" F1
wait_for "About hidden by F1" unmapped "$about"

# Put In Tray with About open leaves About open.
press "$main" F1
wait_for "About shown again" mapped "$about"
press "$main" F4
wait_for "main window unmapped by F4" unmapped "$main"
mapped "$about" || fail "Put In Tray closed About"
icon_shown || fail "icon gone in the tray"

# Right and middle clicks do nothing. F1 in About afterwards is handled after them:
# once About is gone, the clicks have been handled too.
click_icon 3
click_icon 2
press "$about" F1
wait_for "About hidden from the tray" unmapped "$about"
unmapped "$main" || fail "a right or middle click restored the window"
icon_shown || fail "a right or middle click removed the icon"

# A restarted tray host gets the icon back.
kill "$TRAY_PID"
wait_for "icon gone with the tray host" icon_gone
start_trayer
wait_for "icon back in the new tray host" icon_shown

# A left click restores the window and removes the icon.
click_icon 1
wait_for "main window mapped by the click" mapped "$main"
wait_for "icon removed by the click" icon_gone

# Closing About by its title bar only hides it.
press "$main" F1
wait_for "About shown" mapped "$about"
wmctrl -i -c "$about"
wait_for "About closed" unmapped "$about"
kill -0 "$app_pid" || fail "closing About ended the program"

# Closing the main window ends the program with status 0.
wmctrl -i -c "$main"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS"
