#!/usr/bin/env bash
# The settings file of the real program on a virtual desktop: written on close, read
# at start, hand edits honoured, and saved on "Exit (halt)" too.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"
INI="$WORK/growmeter.ini"

# expect_ini LINES...: the settings file holds exactly these lines, each ended by CR LF.
expect_ini() {
    local expected
    expected=$(printf '%s\r\n' "$@" | od -c)
    [ "$(od -c <"$INI")" = "$expected" ] || fail "settings file differs:
$(od -c <"$INI")
expected:
$expected"
}

client_size() { xdotool getwindowgeometry "$WIN" | awk '/Geometry:/ { print $2 }'; }

echo "first start without a settings file; closing writes the layout values"
start_app
[ ! -e "$INI" ] || fail "settings file before the first close"
wmctrl -i -c "$WIN"
app_ends 0
expect_ini "[TApplication.Form1]" "Edit1_Text=" "Edit2_Text=notepad.exe" "SpinEdit1_Value=1" \
    "CheckBox1_Checked=0" "CheckBox2_Checked=0" "Form1_Height=458" "Form1_Width=535" "Form1_Left=691" "Form1_Top=142"

echo "hand edits come back; Exit (halt) saves them as the program holds them"
printf '%s\n' "; mine" "[tapplication.form1]" "edit1_text = \"$WORK/watched file\" " "SpinEdit1_Value=\$FF" \
    "CheckBox2_Checked=2" "Form1_Height=300" "Form1_Width=640" "Form1_Left=40" "Form1_Top=30" "" "[Other]" "x=1" >"$INI"
start_app
sized() { [ "$(client_size)" = "640x300" ]; }
wait_for 10 sized || fail "window size $(client_size), not 640x300"
activate "$WIN"
xdotool key F10
app_ends 1
expect_ini "; mine" "[tapplication.form1]" "edit1_text=$WORK/watched file" "SpinEdit1_Value=255" \
    "CheckBox2_Checked=1" "Form1_Height=300" "Form1_Width=640" "Form1_Left=40" "Form1_Top=30" "Edit2_Text=notepad.exe" \
    "CheckBox1_Checked=0" "" "[Other]" "x=1"

echo "a window resized on the desktop keeps its new size"
start_app
xdotool windowsize "$WIN" 700 420
resized() { [ "$(client_size)" = "700x420" ]; }
wait_for 10 resized || fail "window size $(client_size), not 700x420"
wmctrl -i -c "$WIN"
app_ends 0
grep -q $'^Form1_Height=420\r$' "$INI" && grep -q $'^Form1_Width=700\r$' "$INI" || fail "size not saved: $(cat "$INI")"
grep -q $'^Form1_Left=40\r$' "$INI" && grep -q $'^Form1_Top=30\r$' "$INI" || fail "position not kept: $(cat "$INI")"

echo "ok"
