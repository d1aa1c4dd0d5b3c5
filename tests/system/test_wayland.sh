#!/usr/bin/env bash
# The real program under Wayland (sway, headless, driven by wtype and read by swaymsg and
# grim): verdicts, "Put In Tray" with no notification area, the settings' place, which a
# Wayland client cannot read, kept as it was read, and a typed path saved before the
# compositor goes away (Qt then ends the program at once, running none of its code).
# usage: test_wayland.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
GROWER=
cleanup() {
    set +e
    [ -n "$GROWER" ] && kill "$GROWER" 2>/dev/null
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    stop_desktop
    rm -rf "${WORK:-}" "${WAYLAND_DIR:-}"
}
trap cleanup EXIT
start_wayland
fresh_copy "$1"
watched=$WORK/watched.dat
printf '%s\r\n' "[TApplication.Form1]" "Edit1_Text=$watched" "Edit2_Text=touch $WORK/ran" "SpinEdit1_Value=1" \
    "CheckBox1_Checked=0" "CheckBox2_Checked=0" "Form1_Height=400" "Form1_Width=600" "Form1_Left=100" \
    "Form1_Top=50" >"$WORK/growmeter.ini"
# The file grows until the window is seen green.
(while :; do printf x >>"$watched"; sleep 0.2; done) &
GROWER=$!

env --default-signal "$APP" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
await 20 "the main window in sway" sway_window name
title_is_now() { [ "$(sway_window name)" = "$1" ]; }
# The colour of the window's own background, away from the controls, off a screenshot.
color_now() {
    local x y
    x=$(sway_window rect.x) y=$(sway_window rect.y)
    grim -g "$((x + 300)),$((y + 130)) 1x1" - | convert png:- -depth 8 txt:- \
        | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
color_now_is() { [ "$(color_now)" = "$1" ]; }

# sway gives the new window the keyboard; the keyboard's entry reaches the program before
# any key sent after it.
focused() { [ "$(sway_window focused)" = True ]; }
await 20 "the window focused" focused
# sent SECONDS WHAT CONDITION -- WTYPE-ARGUMENTS...: sends the keys in one wtype, and again,
# twice at most, while the condition does not hold SECONDS after. Each wtype brings a virtual
# keyboard of its own, and a key of a new one was seen lost now and then: a Shift, which does
# nothing here, goes first, and on a loaded machine a key was still lost in about one run in
# five. That is the test's keyboard, not the program; the keys sent here are harmless to repeat.
sent() {
    local seconds=$1 what=$2 condition=() try
    shift 2
    while [ "$1" != -- ]; do condition+=("$1"); shift; done
    shift
    for try in 1 2 3; do
        wtype -k Shift_L "$@"
        wait_for "$seconds" "${condition[@]}" && return 0
        echo "$what: not seen ${seconds} s after the keys, which go again ($try)"
    done
    fail "timed out waiting for: $what"
}
started() { [ "$(sway_window name)" != "$initial_title" ]; }
initial_title=$(sway_window name)
# F2 starts, and a second F2 would stop: sent again only when no check has given a verdict
# long after the first.
sent 15 "a verdict after F2" started -- -k F2
await 20 "the title GOOD :)" title_is_now "GOOD :)"
wait_for 20 color_now_is 0,128,0 || fail "the window shows $(color_now), not green"
kill "$GROWER"
GROWER=
await 20 "the title BAD :(" title_is_now "BAD :("
wait_for 20 color_now_is 255,0,0 || fail "the window shows $(color_now), not red"

# No notification area here: F4 leaves the window where the compositor can give it back.
# F3 after it runs the command: once it has run, F4 has been handled.
sent 10 "the command started by F3 after F4" test -e "$WORK/ran" -- -k F4 -k F3
sway_window name >/dev/null || fail "F4 took the window away"

swaymsg "[pid=$APP_PID] kill" >/dev/null
app_ends 0
for kv in Form1_Left=100 Form1_Top=50 Form1_Width=600 Form1_Height=400; do
    grep -q "^$kv"$'\r$' "$WORK/growmeter.ini" || fail "$kv not kept: $(grep Form1_ "$WORK/growmeter.ini" | tr -d '\r')"
done

echo "a path typed, a pause, and the compositor goes away: the settings file holds the path"
env --default-signal "$APP" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
await 20 "the main window in sway" sway_window name
await 20 "the window focused" focused
# The file field has the keyboard first: its text replaced by a path typed key by key.
typed=/data/typed-under-wayland
holds_typed() { grep -q "^Edit1_Text=$typed"$'\r$' "$WORK/growmeter.ini"; }
sent 10 "the typed path in the settings file" holds_typed -- -d 10 -M ctrl -k a -m ctrl "$typed"
# shellcheck disable=SC2086
kill $DESKTOP_PIDS
DESKTOP_PIDS=
# Qt's Wayland plugin ends the program itself: with status 1 in Qt 6.4, 255 in Qt 6.8.
app_ends 1 255
grep -q "Wayland connection broke" "$WORK/out.txt" || fail "not ended by the lost compositor: $(cat "$WORK/out.txt")"
holds_typed || fail "the settings file lost the typed path: $(grep Edit1_Text "$WORK/growmeter.ini")"
echo "all passed"
