#!/usr/bin/env bash
# A line pasted into a one-line field with Ctrl+V, as copied from a terminal (a line break
# at its end) or several lines at once: the field keeps the first line, the check finds
# the file, and the settings file gets no line of the paste's own.
# usage: test_paste.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
CLIP_PID=
cleanup() {
    set +e
    [ -n "$CLIP_PID" ] && kill "$CLIP_PID" 2>/dev/null
    [ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null
    stop_desktop
    rm -rf "${WORK:-}"
}
trap cleanup EXIT
start_desktop
fresh_copy "$1"
INI="$WORK/growmeter.ini"
EDIT1="200 31"
EDIT2="200 61"
watched=$WORK/today.dat
printf 'x' >"$watched"
# The log file on, so that the check's first entry shows what it found.
preset_settings "" "notepad.exe" 1 1 0

# paste_into X Y TEXT: the text on the clipboard, served by xclip in the foreground, and
# pasted over the field's text with the keys a user presses.
paste_into() {
    [ -n "$CLIP_PID" ] && kill "$CLIP_PID" 2>/dev/null
    printf '%s' "$3" >"$WORK/clip"
    xclip -quiet -selection clipboard "$WORK/clip" >/dev/null 2>&1 &
    CLIP_PID=$!
    owned() { xclip -o -selection clipboard >/dev/null 2>&1; }
    await 10 "the clipboard taken by xclip" owned
    click_at "$1" "$2"
    xdotool key ctrl+a ctrl+v
}

start_app
activate "$WIN"
# shellcheck disable=SC2086
paste_into $EDIT1 "$watched"$'\n'
# shellcheck disable=SC2086
paste_into $EDIT2 $'/tmp/first line\n[Evil]\nEdit2_Text=evil\n'
keys_taken
press "$WIN" F2
wait_entries 1
[ "$(entry 1)" != "File Not Found" ] || fail "the check looked for another name: $(cat "$APP.log")"
[[ $(entry 1) == size:1\ delta:1* ]] || fail "not the watched file's size: $(entry 1)"
press "$WIN" F2
wmctrl -i -c "$WIN"
app_ends 0
grep -q "^Edit1_Text=$watched"$'\r$' "$INI" || fail "the pasted path is not saved as its line: $(cat -A "$INI")"
grep -q $'^Edit2_Text=/tmp/first line\r$' "$INI" || fail "the command is not the first line: $(cat -A "$INI")"
! grep -q "Evil" "$INI" || fail "the pasted lines reached the settings file: $(cat -A "$INI")"
[ "$(grep -c '^\[' "$INI")" = 1 ] || fail "more than one section: $(cat -A "$INI")"
echo "ok"
