#!/usr/bin/env bash
# The log view on the real program: typed text, Select All and Copy reach the
# desktop's clipboard together with the log lines; Undo takes the typing back.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT

# Letters outside ASCII get keys of their own before the program starts: xdotool would
# otherwise remap a spare key for each while typing, a change the program may see late.
mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 { print $2 }' | tail -n 2)
xmodmap -e "keycode ${spare[0]} = udiaeresis Udiaeresis" -e "keycode ${spare[1]} = idiaeresis Idiaeresis"

fresh_copy "$1"
watched="$WORK/recorder.dat"
printf 'abc' >"$watched"
preset_settings "$watched" "true" 1 1 0
start_app
activate "$WIN"
xdotool key F2
wait_entries 3
xdotool key F2
# The file holds every line the view got; no entry comes after the stop.
sleep 1.5
expected=$(tr -d '\r' <"$APP.log")

# clipboard_is TEXT: the clipboard, as another program reads it, holds exactly the text.
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

echo "typing, Select All and Copy"
click_at 200 300
xdotool key ctrl+End
xdotool type --delay 5 " typed, ünïcode"
xdotool key ctrl+a ctrl+c
wait_for 10 clipboard_is "$expected typed, ünïcode" \
    || fail "clipboard: $(xclip -o -selection clipboard 2>&1); expected: $expected typed, ünïcode"

echo "undo takes the typing back"
xdotool key ctrl+End ctrl+z ctrl+a ctrl+c
wait_for 10 clipboard_is "$expected" || fail "after undo: $(xclip -o -selection clipboard 2>&1)"

xdotool key F10
app_ends 1
echo "all passed"
