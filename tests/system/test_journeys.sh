#!/usr/bin/env bash
# Journeys on the real program, driven as a user would: files on disk, keys, clicks.
. "$(dirname "$0")/lib.sh"
start_desktop tray
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT

echo "a file that grows, stalls, shrinks, vanishes and comes back"
fresh_copy "$1"
watched="$WORK/recorder.dat"
printf 'abc' >"$watched"
# Two seconds between checks: the green window must stay long enough for a screenshot on
# a loaded machine before the next check turns it red.
preset_settings "$watched" "touch $WORK/alarm" 2 1 1
start_app
activate "$WIN"
xdotool key F2
wait_entries 1
[ "$(entry 1)" = "size:3 delta:3" ] || fail "first check: $(entry 1)"
wait_for 5 title_is "GOOD :)" || fail "not GOOD after growth"
wait_for 5 color_is "0,128,0" || fail "window not green: $(window_color)"
# The next tick (two seconds later, which a slow screenshot may still reach) finds no growth and
# starts the command: an alarm is right only once a bad verdict is in the log.
bad_logged() { grep -q "Could be a problem here" "$APP.log"; }
[ ! -e "$WORK/alarm" ] || wait_for 5 bad_logged || fail "command launched on a good verdict"
wait_entries 2
[ "$(entry 2)" = "size:3 delta:0 - Could be a problem here!!!" ] || fail "stall: $(entry 2)"
wait_for 5 title_is "BAD :(" || fail "not BAD after a stall"
wait_for 5 color_is "255,0,0" || fail "window not red: $(window_color)"
wait_for 10 test -e "$WORK/alarm" || fail "the command was not launched on a bad verdict"
N=$(log_lines)
printf 'a' >"$watched"
N=$(expect_next "$N" "size:1 delta:-2 - Could be a problem here!!!")
rm "$watched"
expect_next "$N" "File Not Found" >/dev/null
title_is "BAD :(" || fail "a missing file changed the title"
N=$(log_lines)
printf '0123456789' >"$watched"
expect_next "$N" "size:10 delta:9" >/dev/null
wait_for 5 title_is "GOOD :)" || fail "not GOOD after it came back"
# Every entry of the log file: the timestamp, one space, the message, CR LF.
stamp='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} [^ ]'
[ "$(grep -cvE "$stamp.*"$'\r$' "$APP.log")" = 0 ] || fail "malformed log lines: $(cat -A "$APP.log")"

echo "tray in and out while monitoring runs"
xdotool key F4
await 10 "F4 hiding the window" unmapped "$WIN"
n=$(log_lines)
wait_entries $((n + 2))
await 10 "the tray icon" tray_icon
click_icon 1
await 10 "the window back from the tray" mapped "$WIN"
title_is "BAD :(" || title_is "GOOD :)" || fail "the title lost the verdict"

echo "About open while the program ends with F10 during monitoring; the settings are saved"
activate "$WIN"
xdotool key F1
await 10 "F1 opening About" window_named About
n=$(log_lines)
wait_entries $((n + 1))
xdotool key F10
app_ends 1
grep -q "^Edit1_Text=$watched"$'\r'"$" "$WORK/growmeter.ini" || fail "settings not saved on F10"
grep -q $'^Form1_Width=535\r$' "$WORK/growmeter.ini" || fail "geometry not saved: $(cat "$WORK/growmeter.ini")"

echo "a failing command: OK carries on, Cancel ends with 0"
rm -f "$APP.log"
preset_settings "$watched" "no-such-program-4711" 1 1 1
start_app
activate "$WIN"
xdotool key F2
wait_for 15 box >/dev/null || fail "no error box"
first=$(log_lines)
answered=$(answer_box Return)
# Monitoring went on: the next bad tick brings a new box.
another_box() { boxes | grep -qv "^$answered\$"; }
wait_for 15 another_box || fail "OK did not carry on to a second error box"
[ "$(boxes | wc -l)" = 1 ] || fail "more than one error box: $(boxes)"
[ "$(log_lines)" -gt "$first" ] || fail "no check after OK"
answer_box Escape >/dev/null
app_ends 0
grep -q $'^Edit2_Text=no-such-program-4711\r$' "$WORK/growmeter.ini" || fail "settings not saved on Cancel"
echo "all passed"
