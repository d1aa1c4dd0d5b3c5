#!/usr/bin/env bash
# The real program against what a careless or hostile user leaves behind: FIFOs named like
# its files, extreme saved window sizes and places, and a browse dialog closed from its
# typed path.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT

# Field places in client coordinates (the menu bar is about 20 pixels high).
BUTTON1="512 39"; EDIT2="200 61"

echo "a FIFO named like the settings file: the start reports it and goes on"
fresh_copy "$1"
mkfifo "$WORK/growmeter.ini"
"$APP" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
await 20 "the error box for an unreadable settings file" box
answer_box Return >/dev/null
await 20 "the main window after the error box" main_window
WIN=$(main_window)
wmctrl -i -c "$WIN"
app_ends 0
[ -p "$WORK/growmeter.ini" ] || fail "the FIFO was replaced"

echo "a FIFO named like the log file: checks go on, the log is silently not written"
rm -rf "$WORK"
fresh_copy "$1"
mkfifo "$WORK/growmeter.log"
printf 'abc' >"$WORK/watched.dat"
preset_settings "$WORK/watched.dat" "" 1 1 0
start_app
activate "$WIN"
xdotool key F2
await 20 "the first check" title_is "GOOD :)"
await 20 "the second check" title_is "BAD :("
wmctrl -i -c "$WIN"
app_ends 0
[ -p "$WORK/growmeter.log" ] || fail "the FIFO was replaced"

rm -rf "$WORK"
echo "a path typed into the browse dialog and Return: nothing of the dialog stays behind"
fresh_copy "$1"
: >"$WORK/picked-recording.dat"
start_app
activate "$WIN"
# shellcheck disable=SC2086
click_at $BUTTON1
await 10 "the browse dialog" window_named "Open existing file"
dialog=$(window_named "Open existing file")
activate "$dialog"
# Typed slowly enough for the completion list to come up under the field.
xdotool type --delay 40 "$WORK/picked-rec"
sleep 0.5
xdotool type --delay 40 "ording.dat"
xdotool key Return
await 10 "the dialog to close" unmapped "$dialog"
leftovers() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$w" != "$WIN" ] && mapped "$w" && echo "$w $(xwininfo -id "$w" | grep -E 'geometry')"
    done
    return 0
}
nothing_left() { [ -z "$(leftovers)" ]; }
wait_for 3 nothing_left || fail "left on screen after the dialog closed: $(leftovers)"
# The next click reaches the field under it.
# shellcheck disable=SC2086
type_into $EDIT2 "after-the-dialog"
wmctrl -i -c "$WIN"
app_ends 0
grep -q "^Edit1_Text=$WORK/picked-recording.dat"$'\r$' "$WORK/growmeter.ini" || fail "the typed path was not taken"
grep -q $'^Edit2_Text=after-the-dialog\r$' "$WORK/growmeter.ini" || fail "the click after the dialog was lost"

echo "saved sizes that no screen can show give a window that fits and can be reached"
client_size() { xdotool getwindowgeometry "$WIN" | awk '/Geometry:/ { print $2 }'; }
for size in 2147483647 0 -300; do
    rm -rf "$WORK"
    fresh_copy "$1"
    printf '%s\r\n' "[TApplication.Form1]" "Form1_Width=$size" "Form1_Height=$size" "Form1_Left=-5000" \
        "Form1_Top=9000" >"$WORK/growmeter.ini"
    start_app
    read -r w h < <(client_size | tr x ' ')
    [ "$w" -ge 240 ] && [ "$w" -le 1600 ] && [ "$h" -ge 160 ] && [ "$h" -le 1000 ] \
        || fail "saved size $size gave a window of ${w}x$h"
    wmctrl -i -c "$WIN"
    app_ends 0
    grep -q $'^Form1_Width=\(2[4-9][0-9]\|1[0-9][0-9][0-9]\)\r$' "$WORK/growmeter.ini" \
        || fail "saved size $size was saved back as $(grep Width "$WORK/growmeter.ini")"
done

echo "all passed"
