#!/usr/bin/env bash
# A share that answers, but slowly (a busy server, a long link): every look at the
# watched file's name or attributes takes 0.45 s, checked at an interval of one second.
# A file that stopped growing there still turns the window red and starts the command,
# also when each answer comes after the next tick.
. "$(dirname "$0")/lib.sh"

share_and_desktop

fresh_copy "$1"
head -c 100 /dev/zero >"$BACK/watched.dat"
preset_settings "$MNT/watched.dat" "sh -c \"echo ran >>$WORK/command-ran\"" 1 1 1
echo 0.45 >"$SLOW"
start_app
press "$WIN" F2

echo "a share slow by 0.45 s a look: the verdicts come, the command runs"
# The first verdict finds 100 bytes against 0 (good), every later one the file as it was.
await 20 "BAD :( from the slow share" title_is "BAD :("
bads() { grep -c "size:100 delta:0 - Could be a problem here!!!" "$APP.log" || true; }
ran() { cat "$WORK/command-ran" 2>/dev/null | wc -l; }
command_ran() { [ "$(ran)" -ge 1 ]; }
await 10 "the command started" command_ran

echo "slower than the interval: each answer comes after the next tick and is still used"
echo 1.5 >"$SLOW"
# Each query now takes longer than a tick: the tick that finds it out logs
# "File Not Found", the answer that comes after it its verdict.
late_verdict() {
    awk '{ sub(/\r$/, ""); m = substr($0, 25) }
         prev == "File Not Found" && m == "size:100 delta:0 - Could be a problem here!!!" { found = 1 }
         { prev = m } END { exit !found }' "$APP.log"
}
await 20 "a verdict after a tick that found its query out" late_verdict
before=$(bads)
more_bads() { [ "$(bads)" -ge $((before + 2)) ]; }
await 20 "more verdicts from the share slower than the interval" more_bads
title_is "BAD :(" || fail "the title: $(xdotool getwindowname "$WIN")"
# Nothing but the messages a check logs.
if grep -v -e "File Not Found" -e "size:100 delta:0 - Could be a problem here!!!" -e "size:100 delta:100" \
    <(cut -d' ' -f3- "$APP.log" | tr -d '\r'); then
    fail "unexpected entries: $(cat "$APP.log")"
fi
rm -f "$SLOW"
wmctrl -i -c "$WIN"
app_ends 0
# Every bad verdict started the command, and nothing else did.
same() { [ "$(ran)" = "$(bads)" ]; }
wait_for 5 same || fail "the command ran $(ran) times for $(bads) bad verdicts: $(cat "$APP.log")"
echo "ok"
