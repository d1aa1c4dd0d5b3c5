#!/usr/bin/env bash
# "Put In Tray" on a desktop with no notification area (no XEmbed tray host, no
# StatusNotifierWatcher on the session bus): the window is minimised, not lost, checks
# go on, and the window manager brings it back.
# usage: test_notray.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
start_desktop_notray
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"
watched=$WORK/watched.dat
: >"$watched"
preset_settings "$watched" "" 1 1 0

start_app
press "$WIN" F2
wait_entries 1
press "$WIN" F4
await 20 "the window minimised by F4" iconic "$WIN"
managed_by_wm "$WIN" || fail "F4 took the window off the window manager's list"

# Checks go on while it is minimised.
n=$(log_lines)
wait_entries $((n + 2))

# Brought back as from a taskbar: the window manager activates it.
wmctrl -i -a "$WIN"
await 20 "the window back from the window manager" mapped "$WIN"
iconic "$WIN" && fail "the window is still minimised"
# It takes keys again, and a second F4 minimises it again.
press "$WIN" F4
await 20 "the window minimised by the second F4" iconic "$WIN"
xdotool windowactivate "$WIN"
await 20 "the window back again" mapped "$WIN"
wmctrl -i -c "$WIN"
app_ends 0
echo "all passed"
