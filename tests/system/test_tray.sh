#!/usr/bin/env bash
# Tray mode and the About window on a real X display with openbox and trayer:
# usage: test_tray.sh /path/to/growmeter
. "$(dirname "$0")/lib.sh"
start_desktop tray
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"

start_app
main=$WIN
await 20 "icon embedded at start-up" tray_icon
# The window's icon, handed to the window manager, holds the six sizes.
icon_sizes=$(xprop -id "$main" -len 10000000 _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icon_sizes" = "Icon (256 x 256) Icon (128 x 128) Icon (64 x 64) Icon (48 x 48) Icon (32 x 32) Icon (16 x 16) " ] \
    || fail "window icon sizes: $icon_sizes"

# F1 shows About centred on the desktop, F1 in About hides it.
press "$main" F1
await 20 "About window" window_named About
about=$(window_named About)
await 20 "About mapped" mapped "$about"
# openbox frames the window shortly after it is mapped; its place is known only then.
about_geometry() {
    local x y w h fl ft
    read -r x y w h < <(xwininfo -id "$about" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    read -r fl _ ft _ < <(xprop -id "$about" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,/ /gp')
    [ -n "${ft:-}" ] || return 1
    echo "${w}x$h frame at $((x - fl)),$((y - ft))"
}
about_centred() { [ "$(about_geometry)" = "399x232 frame at $(((1600 - 399) / 2)),$(((1000 - 232) / 2))" ]; }
wait_for 20 about_centred || fail "About is $(about_geometry || echo 'not framed')"
# The first F1 after start shows the picture: a point of it on screen as in the file
# (the picture lies 2 pixels in from the window's corner), away from the texts.
pixel_rgb() { sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }
about_pixel() {
    local x y
    x=$(xwininfo -id "$about" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$about" | sed -n 's/.*Absolute upper-left Y: *//p')
    import -window root -crop "1x1+$((x + 300))+$((y + 120))" -depth 8 txt:- 2>/dev/null | pixel_rgb
}
expected=$(convert "$ROOT/resources/about.bmp" -crop 1x1+298+118 -depth 8 txt:- | pixel_rgb)
[ -n "$expected" ] && [ "$expected" != "0,0,0" ] || fail "the About picture's test point is black or unreadable"
picture_shown() { [ "$(about_pixel)" = "$expected" ]; }
wait_for 20 picture_shown || fail "About shows $(about_pixel) where its picture has $expected"
[[ $(xprop -id "$about" _NET_WM_WINDOW_TYPE) == *UTILITY* ]] || fail "About would get a taskbar entry"
press "$about" F1
await 20 "About hidden by F1" unmapped "$about"

# Put In Tray with About open leaves About open.
press "$main" F1
await 20 "About shown again" mapped "$about"
press "$main" F4
# Should it fail, say where the key may have gone and what state the window is in.
wait_for 20 unmapped "$main" || fail "main window still mapped 20 s after F4; active window $(xdotool getactivewindow \
    2>/dev/null), main $main, About $about; $(xprop -id "$main" WM_STATE _NET_WM_STATE 2>&1 | tr '\n' ' ')"
mapped "$about" || fail "Put In Tray closed About"
tray_icon >/dev/null || fail "icon gone in the tray"

# Right and middle clicks do nothing, nor does a left press dragged off the icon before
# its release. F1 in About afterwards is handled after them: once About is gone, they
# have been handled too.
click_icon 3
click_icon 2
xdotool mousemove --window "$(tray_icon)" 5 5 mousedown 1 mousemove 800 500 mouseup 1
press "$about" F1
await 20 "About hidden from the tray" unmapped "$about"
unmapped "$main" || fail "a right or middle click, or a dragged press, restored the window"
tray_icon >/dev/null || fail "a right or middle click, or a dragged press, removed the icon"

# A restarted tray host gets the icon back.
kill "$TRAY_PID"
await 20 "icon gone with the tray host" icon_gone
start_trayer
await 20 "icon back in the new tray host" tray_icon

# A left click restores the window and removes the icon.
click_icon 1
await 20 "main window mapped by the click" mapped "$main"
await 20 "icon removed by the click" icon_gone

# Closing About by its title bar only hides it.
press "$main" F1
await 20 "About shown" mapped "$about"
wmctrl -i -c "$about"
await 20 "About closed" unmapped "$about"
kill -0 "$APP_PID" || fail "closing About ended the program"

# Closing the main window ends the program with status 0.
wmctrl -i -c "$main"
app_ends 0
echo "PASS"
