#!/usr/bin/env bash
# The keyboard on the X desktop of start_desktop: in every field, Alt+M opens the menu,
# and Alt with a letter that is no shortcut never types.
# usage: test_keyboard.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"
preset_settings /srv/rec/today.dat "true" 1 0 0

start_app
activate "$WIN"
# A popup of the program's own: the menu.
menu_open() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$w" != "$WIN" ] && mapped "$w" && return 0
    done
    return 1
}
# Each field at a point inside it, in client coordinates (the menu bar is about 20
# pixels high): the file field, the command field, the interval and the status log.
for field in "Edit1 200 30" "Edit2 200 68" "SpinEdit1 150 102" "Memo1 200 250"; do
    read -r name x y <<<"$field"
    click_at "$x" "$y"
    xdotool key End
    # What keyboard users press for a menu, and a few more.
    xdotool key alt+f alt+e alt+x alt+shift+d
    xdotool key alt+m
    await 20 "the menu opened by Alt+M from $name" menu_open
    xdotool key Escape
    await 20 "the menu closed again over $name" eval '! menu_open'
done
wmctrl -i -c "$WIN"
app_ends 0
for saved in "Edit1_Text=/srv/rec/today.dat" "Edit2_Text=true" "SpinEdit1_Value=1"; do
    grep -q "^$saved"$'\r$' "$WORK/growmeter.ini" \
        || fail "a field changed: $(grep "^${saved%%=*}=" "$WORK/growmeter.ini")"
done
echo "all passed"
