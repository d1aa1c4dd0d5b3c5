# Shared by scripts/run, scripts/test and the tests of the real program (tests/system/lib.sh):
# the Debian packages, the build, a virtual desktop, and polling with a deadline.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}

# The Debian packages, in three lists: RUN_PACKAGES builds the program and runs it, with
# scripts/run's demonstration on a virtual display; TEST_PACKAGES adds what the native tests,
# benchmarks, fuzzers, checks of the format and of the Debian package, and scripts/test-debian
# use; WINDOWS_PACKAGES cross-builds for Windows and runs it under Wine. Every package a script
# or test calls is named here, even where another package brings it in today.
RUN_PACKAGES=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev libxkbcommon-dev
    xvfb openbox trayer xdotool wmctrl x11-utils imagemagick fonts-dejavu-core procps
)
TEST_PACKAGES=(
    git pkg-config clang clang-format libclang-rt-dev llvm
    libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev libxcb-damage0-dev
    xauth x11-xserver-utils xclip sway wtype grim qt6-wayland python3 util-linux psmisc
    lintian desktop-file-utils appstream dbus-daemon libglib2.0-bin python3-dbus python3-gi at-spi2-core
    python3-pyatspi fuse3 python3-fusepy libsm-dev libice-dev libthai0 mount debootstrap
)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest nsis)
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}")

# ensure_packages [PACKAGE...]: installs those of the packages (all three lists unless named)
# that are missing; as a user, prints the line that installs them and ends the script.
ensure_packages() {
    local missing=() wanted=("$@") p
    [ $# -gt 0 ] || wanted=("${PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    finish_dpkg
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# finish_dpkg: completes an install that was cut off (a machine stopped mid-way), which
# apt otherwise refuses to go past. Root only, like any install.
finish_dpkg() {
    [ -z "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ] && [ -z "$(dpkg --audit 2>/dev/null)" ] && return 0
    echo "Completing an interrupted install: dpkg --configure -a"
    DEBIAN_FRONTEND=noninteractive dpkg --configure -a >/dev/null
}

# fail MESSAGE: ends the script with the message.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_for SECONDS COMMAND...: polls until the command succeeds; false once the time is up.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# mapped WINDOW / unmapped WINDOW: whether the X window is on screen.
mapped() { [[ $(xwininfo -id "$1" 2>/dev/null) == *'Map State: IsViewable'* ]]; }
unmapped() { ! mapped "$1"; }

# window_named TITLE: a visible window of the program ($APP_PID) with exactly this title.
window_named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "^$1\$" 2>/dev/null | head -n1 | grep .; }

# activate WINDOW: gives the window the keyboard.
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

# configure_and_build [extra cmake arguments...]: builds every target, or those named in
# BUILD_TARGETS. The prefix is the Debian package's: the program tells an installed copy by its bin folder.
configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$BUILD" -j "$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}

# The whole program built for 64-bit Windows against Qt for Windows, which
# scripts/build-qt-windows builds once and caches; sets QT_WINDOWS to its prefix.
WINDOWS_BUILD=${WINDOWS_BUILD:-$ROOT/build-windows}
configure_and_build_windows() {
    QT_WINDOWS=$("$ROOT/scripts/build-qt-windows" | tail -n1)
    cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_FIND_ROOT_PATH="$QT_WINDOWS" "$@" >/dev/null
    cmake --build "$WINDOWS_BUILD" -j "$(nproc)"
}

# start_desktop [tray]: a virtual display with a window manager (and a tray host), its
# screen DESKTOP_SCREEN pixels (1600x1000 unless set). Sets DISPLAY and DESKTOP_PIDS;
# stop_desktop ends them.
start_desktop() {
    local fdfile _
    fdfile=$(mktemp)
    # -noreset: by default the server resets whenever its last client leaves, and a
    # client connecting during that reset (the window manager, say) is refused.
    Xvfb -displayfd 3 -noreset -screen 0 "${DESKTOP_SCREEN:-1600x1000}x24" -nolisten tcp 3>"$fdfile" 2>/dev/null &
    DESKTOP_PIDS=$!
    # Xvfb writes its display number, newline last, once it accepts clients; a loaded
    # machine can take seconds for that.
    for _ in $(seq 400); do [ "$(wc -l <"$fdfile")" -ge 1 ] && break; sleep 0.05; done
    DISPLAY=:$(head -n1 "$fdfile")
    rm -f "$fdfile"
    [ "$DISPLAY" != : ] || { echo "start_desktop: Xvfb did not start" >&2; return 1; }
    export DISPLAY
    # openbox marks the root window once it manages windows; one that could not take
    # over the display dies at once and is started again.
    local wm_pid wm_up=
    for _ in $(seq 400); do
        if [ -z "${wm_pid:-}" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
            openbox --sm-disable >/dev/null 2>&1 &
            wm_pid=$!
        fi
        [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]] && { wm_up=1; break; }
        sleep 0.05
    done
    DESKTOP_PIDS="$DESKTOP_PIDS $wm_pid"
    [ -n "$wm_up" ] || { echo "start_desktop: the window manager did not start" >&2; return 1; }
    if [ "${1:-}" = tray ]; then start_trayer; fi
}

# start_trayer: a tray host at the lower right; sets TRAY_PID.
start_trayer() {
    trayer --edge bottom --align right --widthtype pixel --width 200 --height 24 --transparent false >/dev/null 2>&1 &
    TRAY_PID=$!
    DESKTOP_PIDS="$DESKTOP_PIDS $TRAY_PID"
}

stop_desktop() {
    # Runs from EXIT traps under set -e: nothing in here may end it early.
    if [ -n "${DESKTOP_PIDS:-}" ]; then
        # shellcheck disable=SC2086
        kill $DESKTOP_PIDS 2>/dev/null || true
        # A compositor told to end while it is still starting up was seen to miss the
        # signal: what has not ended after a few seconds is killed.
        local pid _
        for pid in $DESKTOP_PIDS; do
            # An ended child stays a zombie until waited for: that counts as ended.
            for _ in $(seq 100); do [[ $(ps -o stat= -p "$pid" 2>/dev/null) == [^Z]* ]] || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
        done
        # shellcheck disable=SC2086
        wait $DESKTOP_PIDS 2>/dev/null || true
    fi
    DESKTOP_PIDS=""
}
