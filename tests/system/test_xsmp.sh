#!/usr/bin/env bash
# A logout through an X session manager (XSMP): it asks the program to save, and then the
# display or the session manager goes away. The settings file must hold the user's values
# whole at the end, also those changed after the save request; and a save request followed
# by a normal close saves as a close does. The manager is a small libSM one of our own.
# usage: test_xsmp.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
SM_PID=
cleanup() {
    set +e
    [ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null
    [ -n "$SM_PID" ] && kill "$SM_PID" 2>/dev/null
    stop_desktop
    rm -rf "${WORK:-}"
}
trap cleanup EXIT
fresh_copy "$1"
INI="$WORK/growmeter.ini"
EDIT1="200 31"
cc -O1 -o "$WORK/xsmp_manager" "$(dirname "$0")/xsmp_manager.c" -lSM -lICE || fail "the session manager did not build"

# start_session: a display, a window manager, the session manager and the program in it.
start_session() {
    start_desktop
    rm -f "$WORK/sm.address" "$INI"
    "$WORK/xsmp_manager" "$WORK/sm.address" >"$WORK/sm.log" 2>"$WORK/sm.err" &
    SM_PID=$!
    await 10 "the session manager" test -s "$WORK/sm.address"
    SESSION_MANAGER=$(cat "$WORK/sm.address")
    export SESSION_MANAGER
    start_app
    await 20 "the program registered with the session manager" sm_said 1 registered
}

# sm_said N EVENT: the manager has reported the event N times.
sm_said() { [ "$(grep -cx "$2" "$WORK/sm.log")" -ge "$1" ]; }

# type_path PATH: types the path into the file field and waits until the program has it.
type_path() {
    activate "$WIN"
    # shellcheck disable=SC2086
    type_into $EDIT1 "$1"
    keys_taken
}

# logout_save: the manager's save request of a logout, answered.
logout_save() {
    kill -USR1 "$SM_PID"
    await 20 "the program's answer to the save request" sm_said 1 save-done
}

# holds_whole PATH: the settings file holds the path and every other value, each once.
holds_whole() {
    local key
    [ -s "$INI" ] || fail "the settings file is empty or gone ($(stat -c %s "$INI" 2>/dev/null || echo none) bytes)"
    [ "$(head -n1 "$INI")" = $'[TApplication.Form1]\r' ] || fail "no section header: $(od -c "$INI" | head)"
    grep -qx "Edit1_Text=$1"$'\r' "$INI" || fail "the settings file lost the path $1: $(cat "$INI")"
    for key in Edit1_Text Edit2_Text SpinEdit1_Value CheckBox1_Checked CheckBox2_Checked \
        Form1_Height Form1_Width Form1_Left Form1_Top; do
        [ "$(grep -c "^$key=" "$INI")" = 1 ] || fail "$key not there once: $(cat "$INI")"
    done
    [ "$(wc -l <"$INI")" = 10 ] || fail "not ten lines: $(cat "$INI")"
    grep -qx "Edit2_Text=notepad.exe"$'\r' "$INI" || fail "the command lost: $(cat "$INI")"
}

# app_gone: waits (bounded) for the program to end by itself.
app_gone() {
    for _ in $(seq 200); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program outlived its end: $(cat "$WORK/out.txt")"
    wait "$APP_PID" || true
    APP_PID=
}

echo "save request, a change, then the display goes away"
start_session
type_path /data/before-display
logout_save
holds_whole /data/before-display
type_path /data/after-display
kill "${DESKTOP_PIDS%% *}"
app_gone
grep -q "X11 connection broke" "$WORK/out.txt" || fail "not ended by the lost display: $(cat "$WORK/out.txt")"
holds_whole /data/after-display
kill "$SM_PID"
SM_PID=
stop_desktop

echo "save request, then the display goes away with nothing changed since"
start_session
type_path /data/only-saved
logout_save
kill "${DESKTOP_PIDS%% *}"
app_gone
holds_whole /data/only-saved
kill "$SM_PID"
SM_PID=
stop_desktop

echo "save request, a change, then the session manager goes away"
start_session
type_path /data/before-manager
logout_save
type_path /data/after-manager
kill "$SM_PID"
SM_PID=
app_gone
holds_whole /data/after-manager
stop_desktop

echo "save request, a change, then a normal close"
start_session
type_path /data/before-close
logout_save
type_path /data/after-close
wmctrl -i -c "$WIN"
app_ends 0
holds_whole /data/after-close
echo ok
