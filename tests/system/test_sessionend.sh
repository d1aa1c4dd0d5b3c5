#!/usr/bin/env bash
# The ends a session brings: a shutdown's SIGTERM, a closed terminal's SIGHUP, Ctrl+C's
# SIGINT, the X display going away, and a SIGKILL after a pause in the typing all keep
# what the user typed; a file-size limit drops log entries instead of killing the program.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"
INI="$WORK/growmeter.ini"
# The file field, in client coordinates (below the menu bar).
EDIT1="200 31"

# type_path PATH: types the path into the file field, as the user would, and waits until
# the program has taken every key: a signal or a lost display right after the typing
# must find the whole path in the field.
type_path() {
    activate "$WIN"
    # shellcheck disable=SC2086
    type_into $EDIT1 "$1"
    keys_taken
}

# saved PATH: the settings file names the path.
saved() { grep -q "^Edit1_Text=$1"$'\r$' "$INI" || fail "the settings file lost the typed path $1: $(cat "$INI")"; }

for signal in TERM HUP INT; do
    echo "SIG$signal closes as the window's close does: saved, status 0"
    start_app
    type_path "/data/by-$signal"
    kill -s "$signal" "$APP_PID"
    app_ends 0
    saved "/data/by-$signal"
done

echo "SIGKILL (the OOM killer, a stop timeout) after a pause in the typing: the path was saved"
start_app
type_path "/data/before-kill"
holds() { grep -q "^Edit1_Text=$1"$'\r$' "$INI"; }
wait_for 10 holds "/data/before-kill" || fail "the typed path never reached the settings file: $(cat "$INI")"
kill -9 "$APP_PID"
app_ends 137
saved "/data/before-kill"

echo "a file-size limit: the entry that would pass it is dropped, the program goes on"
: >"$WORK/watched.dat"
preset_settings "$WORK/watched.dat" "" 1 1 0
# 13 lines of 70 bytes: one more entry fits under the limit of 1024 bytes, the next does not.
for _ in $(seq 13); do printf '%068d\r\n' 0; done >"$APP.log"
(
    ulimit -f 1
    exec env --default-signal "$APP" >"$WORK/out.txt" 2>&1
) &
APP_PID=$!
await 20 "the main window" main_window
WIN=$(main_window)
press "$WIN" F2
wait_entries 14
# Ticks that would pass the limit, each once a second.
sleep 3
kill -0 "$APP_PID" 2>/dev/null || fail "the file-size limit killed the program"
[ "$(log_lines)" = 14 ] || fail "the log file passed its limit: $(wc -c <"$APP.log") bytes"
[ "$(tail -c 2 "$APP.log" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "an entry was cut: $(tail -c 80 "$APP.log")"
wmctrl -i -c "$WIN"
app_ends 0

echo "the X display goes away: the settings are saved on the way out"
start_app
type_path "/data/by-display"
xvfb_pid=${DESKTOP_PIDS%% *}
kill "$xvfb_pid"
status=0
for _ in $(seq 200); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the program outlived its display"
wait "$APP_PID" || status=$?
grep -q "X11 connection broke" "$WORK/out.txt" || fail "not ended by the lost display: $(cat "$WORK/out.txt")"
saved "/data/by-display"
echo "ok (exit status $status, Qt's own for a lost display)"
