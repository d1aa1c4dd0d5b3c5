#!/usr/bin/env bash
# A share that stops answering, as a FUSE file system that can be made to block: the
# window never waits for the watched file, the log file or the settings file on it.
. "$(dirname "$0")/lib.sh"

share_and_desktop

# share_down / share_up: the server stops answering, or answers again.
share_down() { touch "$BLOCK"; }
share_up() { rm -f "$BLOCK"; }
grow() { head -c "$1" /dev/zero >>"$BACK/watched.dat"; }

echo "the watched file on a dead share: checks go on as 'File Not Found', the window answers"
fresh_copy "$1"
: >"$BACK/watched.dat"
grow 100
preset_settings "$MNT/watched.dat" "sh -c \"echo ran >>$WORK/command-ran\"" 1 1 1
start_app
press "$WIN" F2
wait_entries 1
[ "$(entry 1)" = "size:100 delta:100" ] || fail "first entry: $(entry 1)"
await 5 "GOOD :)" title_is "GOOD :)"
# Growth keeps the verdict good up to the moment the share goes.
grow 1
N=$(expect_next 1 "size:101 delta:1")
share_down
grow 6
N=$(expect_next "$N" "File Not Found")
wait_entries $((N + 2))
[ "$(entry $((N + 1)))" = "File Not Found" ] || fail "a check went missing while the share hung: $(cat "$APP.log")"
N=$((N + 1))
title_is "GOOD :)" || fail "the title changed while the share hung: $(xdotool getwindowname "$WIN")"
# The window still answers: About comes up and goes.
press "$WIN" F1
await 10 "the About window while the share hangs" window_named About
about=$(window_named About)
await 10 "About mapped" mapped "$about"
press "$about" F1
await 10 "the About window gone" unmapped "$about"
share_up
# The first answer after that compares with the size seen last, 101.
expect_next "$N" "size:107 delta:6" >/dev/null
wmctrl -i -c "$WIN"
app_ends 0
# The command ran for the bad verdicts alone, never for a check of the dead share.
bad=$(grep -c "Could be a problem here" "$APP.log" || true)
ran() { [ "$(cat "$WORK/command-ran" 2>/dev/null | wc -l)" = "$bad" ]; }
wait_for 5 ran || fail "the command ran $(wc -l <"$WORK/command-ran") times for $bad bad verdicts"

echo "the program's own files on a dead share: logging waits, closing gives up in seconds"
WORK=$MNT/app
mkdir -p "$WORK"
cp "$1" "$WORK/growmeter"
APP=$WORK/growmeter
LOCAL=$(mktemp -d)
: >"$LOCAL/watched.dat"
preset_settings "$LOCAL/watched.dat" "" 1 1 0
start_app
# The program's code must not be paged in from the dead share while it closes: all of it
# is read into the page cache now, which the share keeps.
cat "$APP" >/dev/null
press "$WIN" F2
wait_entries 2
# Nothing of the test may read the share while it is down: it would wait as well.
ticks_before=$(log_lines)
share_down
# The window goes on while the log file cannot be written: the checks still show.
wait_for 5 title_is "BAD :(" || fail "an empty file is not a bad verdict"
head -c 3 /dev/zero >>"$LOCAL/watched.dat"
await 10 "GOOD :) while the log hangs" title_is "GOOD :)"
sleep 2
share_up
# The entries that waited arrive in order, each tick a line of its own.
enough() { [ "$(log_lines)" -ge $((ticks_before + 3)) ]; }
await 10 "the waiting entries written" enough
sort -c "$APP.log" || fail "log entries out of order: $(cat "$APP.log")"
grep -q "size:3 delta:3" "$APP.log" || fail "the entry made while the share hung is missing: $(cat "$APP.log")"

# Closing while the settings file hangs gives up within seconds: the window goes and the
# old file stays whole. A process with a call inside FUSE can only be reaped once the
# server answers that call, so the exit status is read after the share is back.
cp "$WORK/growmeter.ini" "$LOCAL/before.ini"
share_down
wmctrl -i -c "$WIN"
wait_for 10 unmapped "$WIN" || fail "the window stayed on screen while the settings file hung"
share_up
app_ends 0
cmp "$WORK/growmeter.ini" "$LOCAL/before.ini" || fail "the settings file changed: $(cat "$WORK/growmeter.ini")"
rm -rf "$LOCAL"
WORK=
echo "ok"
