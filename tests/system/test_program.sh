#!/usr/bin/env bash
# The real program under X: the three ways to end, the error box, command launches,
# and monitoring a file that grows and then stops.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"

# Field places in client coordinates (the menu bar is about 20 pixels high).
EDIT1="200 31"; EDIT2="200 61"; CHECKBOX1="262 101"

echo "closing the main window ends with 0"
start_app
wmctrl -i -c "$WIN"
app_ends 0

echo "F10 ends with 1 while monitoring runs"
start_app
activate
xdotool key F2
xdotool key F10
app_ends 1

echo "an unstartable command: F3 shows the error box, Cancel ends with 0"
start_app
activate
# shellcheck disable=SC2086
type_into $EDIT2 "no-such-program-4711"
xdotool key F3
wait_for 10 box >/dev/null || fail "no error box"
answer_box Escape
app_ends 0

echo "many launches leave no zombie"
start_app
activate
# shellcheck disable=SC2086
type_into $EDIT2 "true"
for _ in $(seq 40); do xdotool key F3; done
no_zombies() { [[ $(ps -o stat= --ppid "$APP_PID") != *Z* ]]; }
launched() { [ "$(ps -o pid= --ppid "$APP_PID" | wc -l)" -eq 0 ]; }
wait_for 20 no_zombies || fail "zombies left: $(ps -o pid=,stat= --ppid "$APP_PID")"
wait_for 20 launched || fail "children left"
wmctrl -i -c "$WIN"
app_ends 0

echo "a file that grows turns the window GOOD, then BAD when it stops; the log file follows"
watched="$WORK/watched.dat"
: >"$watched"
start_app
activate
# shellcheck disable=SC2086
type_into $EDIT1 "$watched"
# shellcheck disable=SC2086
click_at $CHECKBOX1
( for _ in $(seq 30); do echo grow >>"$watched"; sleep 0.2; done ) &
grower=$!
xdotool key F2
wait_for 15 title_is "GOOD :)" || fail "never GOOD: $(xdotool getwindowname "$WIN")"
wait "$grower"
wait_for 15 title_is "BAD :(" || fail "never BAD"
xdotool key F2
wmctrl -i -c "$WIN"
app_ends 0
log="$APP.log"
[ -f "$log" ] || fail "no log file"
grep -qE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} size:[0-9]+ delta:[1-9][0-9]*'$'\r''$' "$log" \
    || fail "no good line in the log"
grep -qE ' size:150 delta:0 - Could be a problem here!!!'$'\r''$' "$log" || fail "no bad line in the log"
echo "all passed"
