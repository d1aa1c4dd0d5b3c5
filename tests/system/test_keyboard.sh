#!/usr/bin/env bash
# The keyboard on the X desktop of start_desktop: Alt+M opens the menu, and Alt with a
# letter that is no shortcut never types into the file field.
# usage: test_keyboard.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"
preset_settings /srv/rec/today.dat "true" 1 0 0

start_app
activate "$WIN"
# The caret at the end of the file field (client coordinates: the menu bar is about 20
# pixels high).
click_at 200 30
xdotool key End
# What keyboard users press for a menu, and a few more.
xdotool key alt+f alt+e alt+x alt+shift+d
# Alt+M opens the menu: a popup of the program comes up, Escape closes it.
menu_open() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$w" != "$WIN" ] && mapped "$w" && return 0
    done
    return 1
}
xdotool key alt+m
await 20 "the menu opened by Alt+M" menu_open
xdotool key Escape
await 20 "the menu closed" eval '! menu_open'
wmctrl -i -c "$WIN"
app_ends 0
grep -q $'^Edit1_Text=/srv/rec/today.dat\r$' "$WORK/growmeter.ini" \
    || fail "the file field changed: $(grep Edit1_Text "$WORK/growmeter.ini")"
echo "all passed"
