#!/usr/bin/env bash
# The program from the installed Debian package, run by an unprivileged user on a
# virtual desktop: its settings and log file go to the user's folders, and a change
# made in one run is there in the next. The package is removed again at the end.
# usage: test_installed.sh growmeter_VERSION_ARCH.deb (as root)
. "$(dirname "$0")/../system/lib.sh"
deb=$(realpath "$1")

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the package needs root"
    exit 0
fi
# Outside CI a package already installed may be the developer's own: leave it alone.
if dpkg-query -W -f='${Status}' growmeter 2>/dev/null | grep -q 'install ok installed' && [ -z "${CI:-}" ]; then
    echo "skipped: a growmeter package is installed here, and the test would remove it"
    exit 0
fi

WORK=$(mktemp -d)
chmod 755 "$WORK"
installed=
cleanup() {
    set +e
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    stop_desktop
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq growmeter >/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

finish_dpkg
echo "apt-get install ./$(basename "$deb")"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$WORK/apt.txt" 2>&1 || fail "install: $(cat "$WORK/apt.txt")"
[ -x /usr/bin/growmeter ] || fail "no /usr/bin/growmeter"
for f in /usr/share/man/man1/growmeter.1.gz /usr/share/doc/growmeter/copyright /usr/share/doc/growmeter/changelog.gz \
    /usr/share/applications/growmeter.desktop /usr/share/metainfo/org.example.growmeter.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/growmeter.png; do
    [ -f "$f" ] || fail "not installed: $f"
done

# A home of its own for the user nobody; no XDG variables, so the defaults apply.
user_home=$WORK/home
mkdir -m 700 "$user_home"
chown 65534:65534 "$user_home"
settings=$user_home/.config/growmeter/growmeter.ini
log=$user_home/.local/state/growmeter/growmeter.log
watched=$WORK/recording.dat
echo "first block" >"$watched"
APP=$WORK/as-user
cat >"$APP" <<EOF
#!/bin/sh
exec setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME="$user_home" /usr/bin/growmeter
EOF
chmod 755 "$APP"

entries() { [ -f "$log" ] && wc -l <"$log" || echo 0; }
more_entries() { [ "$(entries)" -ge "$1" ]; }
# Field places in client coordinates (the menu bar is about 20 pixels high).
EDIT1="200 31"
CHECKBOX1="300 95"

start_desktop

echo "first run: the file field changed, results logged, closed"
start_app
activate "$WIN"
# shellcheck disable=SC2086
type_into $EDIT1 "$watched"
# shellcheck disable=SC2086
click_at $CHECKBOX1
xdotool key F2
wait_for 20 more_entries 2 || fail "no log entries in $log: $(ls -lR "$user_home")"
[ ! -e /usr/bin/growmeter.ini ] && [ ! -e /usr/bin/growmeter.log ] || fail "files beside /usr/bin/growmeter"
# The settings are saved as they change, a pause after the last change, in the user's folders.
saved_field() { grep -qx $'Edit1_Text='"$watched"$'\r' "$settings"; }
wait_for 20 saved_field || fail "the field was not saved a pause after typing: $(cat "$settings" 2>&1)"
wmctrl -i -c "$WIN"
app_ends 0
grep -qx $'Edit1_Text='"$watched"$'\r' "$settings" || fail "the field was not saved: $(cat "$settings")"
grep -qx $'CheckBox1_Checked=1\r' "$settings" || fail "the check box was not saved: $(cat "$settings")"
# The base folders private, as the base-directory rules ask; the program's own folders
# and files with the user's default modes; all the user's own.
mask=$(umask)
own_folder=$(printf '%o' $((0777 & ~mask)))
own_file=$(printf '%o' $((0666 & ~mask)))
for expected in ".config 700" ".config/growmeter $own_folder" ".config/growmeter/growmeter.ini $own_file" \
    ".local 700" ".local/state 700" ".local/state/growmeter $own_folder" \
    ".local/state/growmeter/growmeter.log $own_file"; do
    read -r path mode <<<"$expected"
    [ "$(stat -c '%a %u' "$user_home/$path")" = "$mode 65534" ] \
        || fail "$path is $(stat -c '%a, user %u' "$user_home/$path"), not $mode, user 65534"
done

echo "second run: the field is back, and monitoring logs the file's size"
before=$(entries)
start_app
activate "$WIN"
xdotool key F2
wait_for 20 more_entries $((before + 1)) || fail "no new log entries"
last=$(tail -n1 "$log" | cut -d' ' -f3- | tr -d '\r')
[[ $last == size:* ]] || fail "monitoring did not find the restored file: $last"
wmctrl -i -c "$WIN"
app_ends 0

echo "apt-get purge growmeter"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq growmeter >"$WORK/apt.txt" 2>&1 || fail "purge: $(cat "$WORK/apt.txt")"
installed=
! dpkg-query -W -f='${Status}' growmeter 2>/dev/null | grep -q installed || fail "still installed"
for f in /usr/bin/growmeter /usr/share/doc/growmeter /usr/share/man/man1/growmeter.1.gz \
    /usr/share/metainfo/org.example.growmeter.metainfo.xml; do
    [ ! -e "$f" ] || fail "left behind: $f"
done
echo "PASS"
