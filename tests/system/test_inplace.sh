#!/usr/bin/env bash
# A settings file with a second hard link is rewritten in place. On a share that hangs on
# writes, a close gives up after a few seconds and the program ends once the share takes
# the write: the cut of the old tail never comes. The file must still read as the old or
# the new settings whole, never the new text followed by old lines.
. "$(dirname "$0")/lib.sh"

share_and_desktop
mkdir -p "$BACK/app"

WORK=$MNT/app
cp "$1" "$WORK/growmeter"
APP=$WORK/growmeter
OLD_PATH=/data/$(printf 'a%.0s' $(seq 200))/old.dat
NEW_PATH=/d
printf '%s\r\n' "[TApplication.Form1]" "Edit1_Text=$OLD_PATH" "Edit2_Text=notepad.exe" "SpinEdit1_Value=1" \
    "CheckBox1_Checked=0" "CheckBox2_Checked=0" "Form1_Height=458" "Form1_Width=535" "Form1_Left=100" \
    "Form1_Top=100" >"$BACK/app/growmeter.ini"
# The second link is what keeps a rename from being used.
ln "$BACK/app/growmeter.ini" "$BACK/app/second-link.ini"
start_app
# The program's code must not be paged in from the share while a write hangs.
cat "$APP" >/dev/null
# Writes hang from here on: the save a pause after the typing and the close's alike.
touch "$WRITES"
activate "$WIN"
type_into 200 31 "$NEW_PATH"
keys_taken

echo "a close while the share hangs on the rewrite"
wmctrl -i -c "$WIN"
wait_for 10 unmapped "$WIN" || fail "the window stayed on screen while the settings file hung"
rm -f "$WRITES"
app_ends 0

# The file as the program reads it: lines split at CR or LF, blanks trimmed, empty
# lines skipped.
parsed=$(tr '\r' '\n' <"$BACK/app/growmeter.ini" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -v '^$' || true)
[ "$(head -n1 <<<"$parsed")" = "[TApplication.Form1]" ] || fail "no section header first: $parsed"
[ "$(wc -l <<<"$parsed")" = 10 ] || fail "not the section and its nine keys: $parsed"
dups=$(tail -n +2 <<<"$parsed" | cut -d= -f1 | sort | uniq -d)
[ -z "$dups" ] || fail "duplicate keys ($dups): $parsed"
edit1=$(sed -n 's/^Edit1_Text=//p' <<<"$parsed")
[ "$edit1" = "$OLD_PATH" ] || [ "$edit1" = "$NEW_PATH" ] || fail "the file field is neither old nor new: $edit1"
cmp -s "$BACK/app/growmeter.ini" "$BACK/app/second-link.ini" || fail "the two links differ"
echo "ok (the file holds the $([ "$edit1" = "$NEW_PATH" ] && echo new || echo old) settings)"
