#!/usr/bin/env bash
# The notification-area icon as KDE Plasma and GNOME's indicator extension show it:
# a StatusNotifierItem on the session bus, not an XEmbed window. A private session bus
# with a watcher of the test's own stands in for the desktop's; the watcher records the
# items, reads their tooltips and calls them as a host does on clicks.
# usage: test_sni.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
# Debian's Python, which has python3-dbus, whatever else is first on the PATH.
SNI=(/usr/bin/python3 "$(cd "$(dirname "$0")" && pwd)/sni_watcher.py")
# Under the sanitizers: Qt's D-Bus library has no frame pointers, and the one leak of
# Qt's that lsan.supp names is known only by a name deeper down the stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
BUS_PID=
WATCHER_PID=
cleanup() {
    set +e
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$WATCHER_PID" ] && kill "$WATCHER_PID" 2>/dev/null
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    stop_desktop
    rm -rf "${WORK:-}"
}
trap cleanup EXIT
start_desktop
fresh_copy "$1"
EVENTS=$WORK/events
touch "$EVENTS"

start_session_bus

# count WORD: how many events of that kind the watchers have recorded.
count() { grep -c "^$1\$\|^$1 " "$EVENTS" || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
# The bus name of the item registered last.
item() { awk '$1 == "registered" { name = $2 } END { print name }' "$EVENTS"; }
start_watcher() {
    local before
    before=$(count watching)
    "${SNI[@]}" watch "$EVENTS" &
    WATCHER_PID=$!
    await 20 "the watcher on the bus" at_least watching $((before + 1))
}
tooltip() { "${SNI[@]}" tooltip "$(item)" /StatusNotifierItem; }
# call METHOD [TIMES]: the host's call on the item registered last.
call() { "${SNI[@]}" call "$(item)" /StatusNotifierItem "$@" >/dev/null || fail "$1 was refused"; }
tooltip_is() { [ "$(tooltip 2>/dev/null)" = "$1" ]; }
expect_tooltip() {
    # A read goes through the program's event queue: what was sent before it is handled.
    wait_for 20 tooltip_is "$1" || fail "tooltip $(tooltip 2>&1), not $1"
}
# tooltip_of TEXT [LIMIT]: the tooltip as the watcher prints it, holding the first LIMIT
# characters of the text.
tooltip_of() {
    "${SNI[0]}" -c 'import json, sys
print(json.dumps({"title": sys.argv[1][: int(sys.argv[2])], "text": ""}, ensure_ascii=False))' "$1" "${2:-1000}"
}

# A path longer than the tooltip holds, with a letter outside ASCII on the way.
watched="/srv/recordings/$(printf 'a%.0s' $(seq 60))/caf$(printf '\303\251')-$(printf 'b%.0s' $(seq 60)).dat"
preset_settings "$watched" "" 1 0 0
in_tray=$(tooltip_of "[$watched]" 127)
[[ $in_tray == *café-bbb* && $in_tray != *.dat* ]] || fail "the test's path is not cut where it should be: $in_tray"

echo "a watcher on the bus: the program registers its icon, without a tooltip at start-up"
start_watcher
start_app
main=$WIN
await 20 "the icon registered" at_least registered 1
expect_tooltip "$(tooltip_of "")"

echo "Put In Tray: one icon, its tooltip the path cut at 127 characters"
press "$main" F4
await 20 "main window hidden by F4" unmapped "$main"
expect_tooltip "$in_tray"
[ "$(count registered)" = 1 ] && [ "$(count unregistered)" = 0 ] || fail "icons came and went: $(cat "$EVENTS")"

echo "SecondaryActivate and ContextMenu do nothing"
call SecondaryActivate
call ContextMenu
expect_tooltip "$in_tray"
unmapped "$main" || fail "a secondary activation or the context menu restored the window"
[ "$(count unregistered)" = 0 ] || fail "the icon went away: $(cat "$EVENTS")"

echo "the watcher restarts: the icon comes back with its tooltip"
kill "$WATCHER_PID"
wait "$WATCHER_PID" 2>/dev/null || true
start_watcher
await 20 "the icon registered again" at_least registered 2
expect_tooltip "$in_tray"

echo "Activate, twice in a row as on a quick double click: the window comes back once"
gone=$(item)
call Activate 2
await 20 "main window restored by Activate" mapped "$main"
unregistered_item() { grep -qx "unregistered $gone" "$EVENTS"; }
await 20 "the icon removed by Activate" unregistered_item
press "$main" F4
await 20 "main window hidden by F4 again" unmapped "$main"
await 20 "the icon registered for the tray" at_least registered 3
# The second Activate must not have been kept for the next icon.
expect_tooltip "$in_tray"
unmapped "$main" || fail "the second Activate restored the window once more"

call Activate
await 20 "main window restored" mapped "$main"
wmctrl -i -c "$main"
app_ends 0
echo "PASS"
