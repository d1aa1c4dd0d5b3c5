#!/usr/bin/env bash
# The real growmeter.exe under Wine on a virtual desktop with a window manager and a
# tray host, driven as a user would: real key presses and clicks, files on disk. First
# the copy from the zip in a folder of its own, then the copy the installer puts in place.
# Usage: test_wine.sh PROGRAM_FOLDER RECORDARGS_EXE SETUP_EXE
. "$(dirname "$0")/../system/lib.sh"
[ $# -eq 3 ] || fail "usage: $0 PROGRAM_FOLDER RECORDARGS_EXE SETUP_EXE"
WINE_DIR=/usr/lib/wine

WORK=$(mktemp -d)
start_desktop tray
cleanup() {
    # Whatever a failed test left running in this prefix ends with its server.
    "$WINE_DIR/wineserver" -k 2>/dev/null || true
    stop_desktop
    rm -rf "$WORK"
}
trap cleanup EXIT
# A prefix of the test's own: no Mono or Gecko offers, no debug output.
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$WINE_DIR/wine64" wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(cat "$WORK/wineboot.log")"
user_folder=$WINEPREFIX/drive_c/users/$(id -un)

# winpath PATH: the Unix path as the program sees it, on Wine's drive Z:.
winpath() { echo "Z:${1//\//\\}"; }

start_app() {
    "$WINE_DIR/wine64" "$APP" >"$WORK/out.txt" 2>&1 &
    APP_PID=$!
    app_started 60
}

# wine_tray_icon: the icon Wine's notification area docks in the tray host.
wine_tray_icon() {
    local w
    for w in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -tree -id "$w" 2>/dev/null
    done | awk '/\("explorer.exe" "explorer.exe"\)/ { print $1; found = 1; exit } END { exit !found }'
}

# expect_file FILE LINES...: the file holds exactly these lines, each ended by CR LF.
expect_file() {
    local file=$1 expected
    shift
    expected=$(printf '%s\r\n' "$@" | od -c)
    [ "$(od -c <"$file")" = "$expected" ] || fail "$file differs:
$(od -c <"$file")
expected:
$expected"
}

client_corner() { xwininfo -id "$WIN" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'; }

echo "the copy in a folder of its own: title, place, GOOD and BAD, the command, the log"
folder="$WORK/portable copy"
cp -r "$1" "$folder"
APP=$folder/growmeter.exe
INI=$folder/growmeter.ini
tools="$WORK/my tools"
mkdir "$tools"
cp "$2" "$tools/recordargs.exe"
watched=$WORK/recorder.dat
printf 'abc' >"$watched"
settings=("[TApplication.Form1]" "Edit1_Text=$(winpath "$watched")"
    "Edit2_Text=\"$(winpath "$tools/recordargs.exe")\" \"two words\" alarm" "SpinEdit1_Value=1"
    "CheckBox1_Checked=1" "CheckBox2_Checked=1" "Form1_Height=458" "Form1_Width=535" "Form1_Left=120" "Form1_Top=90")
printf '%s\r\n' "${settings[@]}" >"$INI"
start_app
[[ $(xdotool getwindowname "$WIN") == Growmeter* ]] || fail "title at start: $(xdotool getwindowname "$WIN")"
# The saved place is the frame's outer corner; the client area lies within the frame.
read -r x y < <(client_corner)
[ "$x" -ge 120 ] && [ "$x" -le 136 ] && [ "$y" -ge 90 ] && [ "$y" -le 130 ] || fail "window at $x,$y, not at 120,90"
activate "$WIN"
xdotool key F2
wait_entries 1
[ "$(entry 1)" = "size:3 delta:3" ] || fail "first check: $(entry 1)"
wait_for 5 title_is "GOOD :)" || fail "not GOOD after growth: $(xdotool getwindowname "$WIN")"
wait_for 5 color_is "0,128,0" || fail "window not green: $(window_color)"
# The next tick, a second later, may already have found no growth and started it.
bad_logged() { grep -q "Could be a problem here" "$APP.log"; }
[ ! -e "$tools/args.txt" ] || wait_for 5 bad_logged || fail "command started on a good verdict"
wait_entries 2
[ "$(entry 2)" = "size:3 delta:0 - Could be a problem here!!!" ] || fail "stall: $(entry 2)"
wait_for 5 title_is "BAD :(" || fail "not BAD after a stall: $(xdotool getwindowname "$WIN")"
wait_for 5 color_is "255,0,0" || fail "window not red: $(window_color)"
wait_for 20 test -s "$tools/args.txt" || fail "the command was not started on a bad verdict"
[ "$(head -n3 "$tools/args.txt" | od -c)" = "$(printf 'two words\r\nalarm\r\n\r\n' | od -c)" ] ||
    fail "the command's arguments: $(od -c "$tools/args.txt")"
stamp='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} [^ ]'
[ "$(grep -cvE "$stamp.*"$'\r$' "$APP.log")" = 0 ] || fail "malformed log lines: $(cat -A "$APP.log")"

echo "Put In Tray, and a click on the icon brings the window back"
activate "$WIN"
xdotool key F4
await 10 "F4 hiding the window" unmapped "$WIN"
await 20 "the tray icon" wine_tray_icon
n=$(log_lines)
wait_entries $((n + 1))
xdotool mousemove --window "$(wine_tray_icon)" 5 5 click 1
await 10 "the window back from the tray" mapped "$WIN"

echo "F10 ends with 1 and saves the settings beside the program, CR LF, the exact keys"
activate "$WIN"
xdotool key F10
app_ends 1
expect_file "$INI" "${settings[@]}"
[ "$(find "$folder" -maxdepth 1 -newer "$watched" -type f | sort)" = "$(printf '%s\n' "$INI" "$APP.log" | sort)" ] ||
    fail "files written beside the program: $(find "$folder" -maxdepth 1 -newer "$watched" -type f)"

echo "the settings survive a restart; closing the window ends with 0"
rm "$APP.log"
start_app
read -r x2 y2 < <(client_corner)
[ "$x2,$y2" = "$x,$y" ] || fail "window at $x2,$y2 after a restart, not at $x,$y"
wmctrl -i -c "$WIN"
app_ends 0
expect_file "$INI" "${settings[@]}"
[ ! -e "$APP.log" ] || fail "a log entry without monitoring: $(cat "$APP.log")"

echo "the installer, silent and per user: the installed copy keeps its files in the user's folders"
"$WINE_DIR/wine64" "$3" /S >"$WORK/setup.txt" 2>&1 || fail "the installer failed: $(cat "$WORK/setup.txt")"
installed=$user_folder/AppData/Local/Programs/Growmeter
shortcut="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Growmeter.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Growmeter'
for f in growmeter.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
    [ -f "$installed/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
"$WINE_DIR/wine64" reg query "$uninstall_key" /v UninstallString >"$WORK/reg.txt" 2>&1 ||
    fail "no entry in Apps & features: $(cat "$WORK/reg.txt")"
APP=$installed/growmeter.exe
appdata=$user_folder/AppData/Roaming/Growmeter
localappdata=$user_folder/AppData/Local/Growmeter
mkdir -p "$appdata"
printf 'abcd' >"$watched"
printf '%s\r\n' "[TApplication.Form1]" "Edit1_Text=$(winpath "$watched")" "CheckBox1_Checked=1" >"$appdata/growmeter.ini"
start_app
activate "$WIN"
xdotool key F2
has_log() { [ -s "$localappdata/growmeter.exe.log" ]; }
await 20 "the installed copy's log in %LOCALAPPDATA%" has_log
grep -q $' size:4 delta:4\r$' "$localappdata/growmeter.exe.log" || fail "log: $(cat "$localappdata/growmeter.exe.log")"
wmctrl -i -c "$WIN"
app_ends 0
grep -q $'^Form1_Width=535\r$' "$appdata/growmeter.ini" || fail "settings not saved in %APPDATA%: $(cat "$appdata/growmeter.ini")"
[ ! -e "$installed/growmeter.ini" ] && [ ! -e "$installed/growmeter.exe.log" ] || fail "files beside the installed copy"

echo "the uninstaller removes the program and leaves the user's settings"
"$WINE_DIR/wine64" "$installed/uninstall.exe" /S >"$WORK/uninstall.txt" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself in the temporary folder; its last step
# removes the Apps & features entry.
entry_gone() { ! "$WINE_DIR/wine64" reg query "$uninstall_key" >/dev/null 2>&1; }
await 60 "the Apps & features entry removed" entry_gone
[ ! -e "$installed" ] || fail "the program is left: $(find "$installed")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
[ -f "$appdata/growmeter.ini" ] && [ -f "$localappdata/growmeter.exe.log" ] || fail "the user's files went too"
echo "all passed"
