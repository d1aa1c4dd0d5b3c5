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

# start_session_bus [FOLDER]: a private D-Bus session bus of the test's own (its address
# file in FOLDER, $WORK unless given), exported as DBUS_SESSION_BUS_ADDRESS; sets
# BUS_PID, which the test's cleanup ends.
start_session_bus() {
    local folder=${1:-$WORK}
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$folder/bus" 2>"$folder/bus.err" &
    BUS_PID=$!
    bus_up() { [ -s "$1/bus" ]; }
    await 20 "the session bus" bus_up "$folder"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$folder/bus")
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

# app_ends EXPECTED...: waits (bounded) for the program to end; fails unless its exit
# status is one of those expected. Not in a subshell: only this shell may wait for it.
app_ends() {
    local i
    for i in $(seq 200); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && { kill -9 "$APP_PID"; fail "the program did not end"; }
    local status=0
    wait "$APP_PID" || status=$?
    [[ " $* " == *" $status "* ]] || fail "exit status $status, not $*: $(cat "$WORK/out.txt")"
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
# Prints that entry's number.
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
    echo "$k"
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
# answer_box KEY: a real key press on the error box; prints the box answered.
answer_box() {
    local b
    b=$(box) || fail "no error box to answer"
    xdotool windowactivate "$b" 2>/dev/null || true
    xdotool windowfocus --sync "$b" 2>/dev/null || true
    focused() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
    wait_for 5 focused "$b" || fail "the error box never got the keyboard: $(xdotool getwindowfocus)"
    xdotool key "$1"
    echo "$b"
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

# start_desktop_notray: a desktop with no notification area at all, as GNOME without its
# indicator extension: a window manager without a tray host, and a session bus of its own
# on which no StatusNotifierWatcher runs. stop_desktop ends the bus too.
start_desktop_notray() {
    start_desktop
    local folder
    folder=$(mktemp -d)
    start_session_bus "$folder"
    DESKTOP_PIDS="$DESKTOP_PIDS $BUS_PID"
    rm -rf "$folder"
}

# managed_by_wm WINDOW: the window manager lists the window (taskbars and Alt+Tab show it).
managed_by_wm() { [[ $(xprop -root _NET_CLIENT_LIST) == *"$(printf '0x%x' "$1")"* ]]; }
# iconic WINDOW: the window is minimised (ICCCM's Iconic state).
iconic() { [[ $(xprop -id "$1" WM_STATE 2>/dev/null) == *"window state: Iconic"* ]]; }

# start_desktop_screen WxH: the desktop of start_desktop on a screen of that size (a
# small one, or a large one that QT_SCALE_FACTOR shows at another scale).
start_desktop_screen() {
    DESKTOP_SCREEN=$1 start_desktop
}

# frame_geometry WINDOW: "X Y W H" of the window with its window manager's frame; fails
# while the window manager has not framed it yet.
frame_geometry() {
    local x y w h fl fr ft fb
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    read -r fl fr ft fb < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,/ /gp')
    [ -n "${fb:-}" ] || return 1
    echo "$((x - fl)) $((y - ft)) $((w + fl + fr)) $((h + ft + fb))"
}

# start_wayland: a Wayland desktop instead of X: sway on its headless backend (a
# 1280x800 output), with no Xwayland, its windows floating at the size they ask for.
# sway refuses to run as root, so under root it runs as nobody, in a runtime folder of
# its own. Sets WAYLAND_DIR, WAYLAND_DISPLAY (a full path, which clients of any user
# reach), SWAYSOCK and QT_QPA_PLATFORM=wayland, and unsets DISPLAY; stop_desktop ends
# sway, the caller removes WAYLAND_DIR.
start_wayland() {
    WAYLAND_DIR=$(mktemp -d)
    printf '%s\n' "output HEADLESS-1 resolution 1280x800" "xwayland disable" "default_border none" \
        "for_window [app_id=\".*\"] floating enable" >"$WAYLAND_DIR/config"
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$WAYLAND_DIR"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    chmod 700 "$WAYLAND_DIR"
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WAYLAND_DIR" XDG_RUNTIME_DIR="$WAYLAND_DIR" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$WAYLAND_DIR/config" \
        >"$WAYLAND_DIR/sway.log" 2>&1 &
    DESKTOP_PIDS="${DESKTOP_PIDS:-} $!"
    sway_up() { compgen -G "$WAYLAND_DIR/sway-ipc.*.sock" && compgen -G "$WAYLAND_DIR/wayland-[0-9]"; }
    wait_for 20 sway_up || { echo "start_wayland: sway did not start: $(cat "$WAYLAND_DIR/sway.log")" >&2; return 1; }
    SWAYSOCK=$(compgen -G "$WAYLAND_DIR/sway-ipc.*.sock")
    WAYLAND_DISPLAY=$(compgen -G "$WAYLAND_DIR/wayland-[0-9]")
    export SWAYSOCK WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland
    unset DISPLAY
}

# sway_window FIELD: a field (name, rect.x, ...) of the program's window in sway's tree;
# fails while it has none.
sway_window() {
    swaymsg -t get_tree | python3 -c 'import json, sys
def walk(n):
    yield n
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from walk(c)
pid, field = int(sys.argv[1]), sys.argv[2]
for n in walk(json.load(sys.stdin)):
    if n.get("pid") == pid:
        v = n
        for part in field.split("."):
            v = v[part]
        print(v)
        sys.exit(0)
sys.exit(1)' "$APP_PID" "$1"
}

# start_share: a network share for the test, as a FUSE file system (blockfs.py) that can be
# made to hang or to answer slowly; a test on a machine without FUSE is skipped (never
# under CI). Sets SHARE, BACK (what the share serves), MNT (where it is mounted) and the
# switches: touch BLOCK and every call hangs, WRITES and only writes hang, a number of
# seconds in SLOW and every look at a name takes that long. stop_share ends it.
start_share() {
    if [ ! -e /dev/fuse ]; then
        [ -z "${CI:-}" ] || fail "no FUSE here: /dev/fuse is needed"
        echo "SKIP: no FUSE on this machine"
        exit 0
    fi
    SHARE=$(mktemp -d)
    BACK=$SHARE/backing MNT=$SHARE/mnt BLOCK=$SHARE/block WRITES=$SHARE/block-writes SLOW=$SHARE/slow
    mkdir -p "$BACK" "$MNT"
    # A regression must fail the test, not hang it: the share answers after 40 s at the latest.
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/blockfs.py" "$BACK" "$MNT" "$BLOCK" 40 "$WRITES" "$SLOW" \
        2>"$SHARE/fs.log" &
    FS_PID=$!
    await 20 "the share mounted" mountpoint -q "$MNT"
}

# share_and_desktop: a share (start_share) and a desktop, both ended and the test's folder
# removed however the test ends.
share_and_desktop() {
    trap 'stop_share; stop_desktop; rm -rf "${WORK:-}"' EXIT
    start_share
    start_desktop
}

# stop_share: the share answers again, the program is ended and the share goes. Runs from
# EXIT traps: nothing in here may end it early.
stop_share() {
    [ -n "${SHARE:-}" ] || return 0
    rm -f "$BLOCK" "$WRITES" "$SLOW"
    kill -9 "${APP_PID:-}" 2>/dev/null || true
    umount -l "$MNT" 2>/dev/null || true
    wait "${FS_PID:-}" 2>/dev/null || true
    rm -rf "$SHARE"
}
