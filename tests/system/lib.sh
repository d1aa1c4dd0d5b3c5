# Helpers for tests of the real program on a virtual desktop.
# shellcheck shell=bash
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# Keep the D-Bus session bus away: the tray then uses XEmbed, the same on every run.
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb

# await SECONDS WHAT COMMAND...: polls until the command succeeds, or fails the test with WHAT.
await() {
    local seconds=$1 what=$2
    shift 2
    wait_for "$seconds" "$@" || fail "timed out waiting for: $what"
}

# A fresh folder with its own copy of the program, so settings and log are the test's own.
fresh_copy() {
    WORK=$(mktemp -d)
    chmod 755 "$WORK"
    cp "$1" "$WORK/growmeter"
    APP="$WORK/growmeter"
}

start_app() {
    # As from a desktop's menu: a shell's background job would ignore SIGINT.
    env --default-signal "$APP" >"$WORK/out.txt" 2>&1 &
    APP_PID=$!
    app_started 20
}

# app_started SECONDS: once the program has been started in the background as $APP_PID,
# waits (at most SECONDS) for its main window, sets WIN, and waits until the window
# manager has taken the window over.
app_started() {
    await "$1" "the main window" main_window
    WIN=$(main_window)
    # The window manager ignores requests (close, activate) for a window it has not
    # taken over yet; it marks the ones it has with their frame extents.
    managed() { [[ $(xprop -id "$WIN" _NET_FRAME_EXTENTS 2>/dev/null) == *=* ]]; }
    wait_for 10 managed || true
}

# start_session_bus: a private D-Bus session bus of the test's own (its address file in
# $WORK), exported as DBUS_SESSION_BUS_ADDRESS; sets BUS_PID, which the test's cleanup
# ends.
start_session_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/bus" 2>"$WORK/bus.err" &
    BUS_PID=$!
    bus_up() { [ -s "$WORK/bus" ]; }
    await 20 "the session bus" bus_up
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# The main window: the program's visible top-level whose title is not the About window's.
main_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
            About | "") ;;
            *) echo "$w"; return 0 ;;
        esac
    done
    return 1
}

title_is() { [ "$(xdotool getwindowname "$WIN" 2>/dev/null)" = "$1" ]; }

# tray_icon: the window Qt embeds into the tray host, titled with the program's name.
tray_icon() {
    local w
    for w in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -tree -id "$w" 2>/dev/null
    done | awk '/"growmeter": \("growmeter"/ { print $1; found = 1; exit } END { exit !found }'
}
icon_gone() { ! tray_icon; }

# click_icon BUTTON: a real click on the tray icon.
click_icon() {
    local icon
    icon=$(tray_icon) || fail "no tray icon to click"
    xdotool mousemove --window "$icon" 5 5 click "$1"
}

# press WINDOW KEY: a real key press in that window.
press() {
    activate "$1" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$2"
}

# app_ends EXPECTED: waits (bounded) for the program to end; fails unless its exit
# status is the expected one. Not in a subshell: only this shell may wait for it.
app_ends() {
    local i
    for i in $(seq 200); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && { kill -9 "$APP_PID"; fail "the program did not end"; }
    local status=0
    wait "$APP_PID" || status=$?
    [ "$status" = "$1" ] || fail "exit status $status, not $1: $(cat "$WORK/out.txt")"
}

# click_at X Y: a real left click at client coordinates of the main window.
click_at() {
    xdotool mousemove --window "$WIN" "$1" "$2" click 1
}

# type_into X Y TEXT: replaces the text of the field at client coordinates.
type_into() {
    click_at "$1" "$2"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 "$3"
}

# preset_settings FILE COMMAND INTERVAL LOG EXECUTE: the settings file beside the copy,
# as a user would leave it, so the journey starts with these fields.
preset_settings() {
    printf '%s\r\n' "[TApplication.Form1]" "Edit1_Text=$1" "Edit2_Text=$2" "SpinEdit1_Value=$3" \
        "CheckBox1_Checked=$4" "CheckBox2_Checked=$5" >"$WORK/growmeter.ini"
}

# log_lines: how many entries the log file holds.
log_lines() { [ -f "$APP.log" ] && wc -l <"$APP.log" || echo 0; }

# wait_entries N: waits for the N-th entry of the log file.
wait_entries() {
    enough() { [ "$(log_lines)" -ge "$1" ]; }
    wait_for 15 enough "$1" || fail "the log file never reached $1 entries: $(cat "$APP.log" 2>/dev/null)"
}

# expect_next N MESSAGE: waits for the first entry after the N-th that is more than a
# tick finding nothing new (a stall, or the N-th entry's state again: a tick may fall
# between the test's look and its change of the file), and fails unless it is MESSAGE.
# Sets N to that entry's number.
expect_next() {
    local k=$(($1 + 1)) deadline=$((SECONDS + 15)) before
    before=$(entry "$1")
    while :; do
        while [ "$(log_lines)" -lt "$k" ]; do
            [ $SECONDS -lt $deadline ] || fail "no entry after $1 reads \"$2\": $(cat "$APP.log" 2>/dev/null)"
            sleep 0.05
        done
        local now
        now=$(entry "$k")
        [ "$now" != "$2" ] && [[ $now == *" delta:0 - Could be a problem here!!!" || $now == "$before" ]] || break
        k=$((k + 1))
    done
    [ "$(entry "$k")" = "$2" ] || fail "entry $k: \"$(entry "$k")\", not \"$2\""
    N=$k
}

# entry N: the message of the N-th entry (after the timestamp), without CR.
entry() { sed -n "${1}p" "$APP.log" | cut -d' ' -f3- | tr -d '\r'; }

# window_color: the main window's own background, read off a screenshot, as R,G,B.
window_color() {
    local x y
    x=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left Y: *//p')
    import -window root -crop "1x1+$((x + 300))+$((y + 130))" -depth 8 txt:- 2>/dev/null \
        | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# color_is R,G,B: the main window shows this colour. The verdict reaches the log file on
# a thread of its own, so a test that saw the entry waits for the window to follow.
color_is() { [ "$(window_color)" = "$1" ]; }

# Error boxes on screen: captioned with the program's name, like the tray icon's window.
boxes() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^growmeter$' 2>/dev/null); do
        [[ $(xwininfo -id "$w" 2>/dev/null) == *'Map State: IsViewable'* ]] || continue
        [ "$(xwininfo -id "$w" | sed -n 's/.*Width: *//p')" -gt 64 ] && echo "$w"
    done
    return 0
}
box() { boxes | tail -n1 | grep .; }
# answer_box KEY: a real key press on the error box; sets b to the box answered.
answer_box() {
    b=$(box) || fail "no error box to answer"
    xdotool windowactivate "$b" 2>/dev/null || true
    xdotool windowfocus --sync "$b" 2>/dev/null || true
    focused() { [ "$(xdotool getwindowfocus)" = "$b" ]; }
    wait_for 5 focused || fail "the error box never got the keyboard: $(xdotool getwindowfocus)"
    xdotool key "$1"
}

# keys_taken: returns once the program has handled every key sent to it so far. X hands
# keys over in order, so a later key whose effect shows proves the ones before it were
# taken: F1 brings up the About window, and F1 again hides it.
keys_taken() {
    local about
    xdotool key F1
    await 20 "the keys taken (About brought up by F1)" window_named About
    about=$(window_named About)
    await 10 "About mapped" mapped "$about"
    press "$about" F1
    await 10 "About hidden again by F1" unmapped "$about"
}
