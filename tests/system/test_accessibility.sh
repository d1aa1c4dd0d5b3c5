#!/usr/bin/env bash
# The window as a screen reader reads it, through the real accessibility bus (AT-SPI)
# on a private session bus: every field's role and name (its label), the log view's
# text and caret, and the log entry told as inserted text when it arrives.
# usage: test_accessibility.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
PROBE=(/usr/bin/python3 "$(cd "$(dirname "$0")" && pwd)/atspi_probe.py")
# Under the sanitizers: Qt's D-Bus library has no frame pointers (as in test_sni.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
BUS_PID=
cleanup() {
    set +e
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "${LISTENER_PID:-}" ] && kill "$LISTENER_PID" 2>/dev/null
    # The accessibility bus and its registry, started by the session bus, end with it.
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    stop_desktop
    rm -rf "${WORK:-}"
}
trap cleanup EXIT
start_desktop
fresh_copy "$1"

start_session_bus
# What a screen reader does when it starts: it turns the desktop's accessibility on.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null

watched="$WORK/recorder.dat"
printf 'abc' >"$watched"
preset_settings "$watched" "true" 1 1 0
start_app

# field ROLE NAME: the probe's line for the named control.
fields() { "${PROBE[@]}" fields 2>/dev/null; }
has_field() {
    local all
    all=$(fields)
    grep -q "^$1|$2|" <<<"$all"
}
await 20 "the log view on the accessibility bus" has_field text "Status log:"
echo "every field named by its label"
has_field text "File to monitor:" || fail "Edit1: $(fields)"
has_field text "Command:" || fail "Edit2: $(fields)"
has_field "spin button" "Time interval (sec.):" || fail "SpinEdit1: $(fields)"
has_field "push button" "Browse for the file to monitor" || fail "Button1: $(fields)"

echo "the log view's text and caret after entries"
activate "$WIN"
xdotool key F2
wait_entries 2
xdotool key F2
sleep 1.5
# The view holds exactly the log file's lines; its caret is at the end of the last.
expected=$(tr -d '\r' <"$APP.log" | sed -z 's/\n/\\n/g; s/\\n$//')
all=$(fields)
memo=$(grep "^text|Status log:|" <<<"$all")
IFS='|' read -r _ _ text caret count <<<"$memo"
[ "$text" = "$expected" ] || fail "log view text: $text; expected: $expected"
[ "$caret" = "$count" ] && [ "$count" -gt 0 ] || fail "caret $caret, characters $count"

echo "a new entry is told as inserted text"
"${PROBE[@]}" insert 20 >"$WORK/inserted" 2>"$WORK/probe.err" &
LISTENER_PID=$!
listening() { grep -q listening "$WORK/inserted"; }
await 20 "the listener" listening
lines=$(log_lines)
activate "$WIN"
xdotool key F2
wait_entries $((lines + 1))
xdotool key F2
told() { [ "$(wc -l <"$WORK/inserted")" -ge 2 ]; }
await 20 "the insert event" told
entry_text=$(sed -n "$((lines + 1))p" "$APP.log" | tr -d '\r')
[ "$(sed -n 2p "$WORK/inserted")" = "\\n$entry_text" ] || fail "inserted: $(cat "$WORK/inserted"); entry: $entry_text"

xdotool key F10
app_ends 1
echo "all passed"
