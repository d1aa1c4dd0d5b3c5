#!/usr/bin/env bash
# The real program under X: closing the window, and many command launches typed in
# and started with F3. The other ways to end and the monitoring are in test_journeys.sh.
. "$(dirname "$0")/lib.sh"
start_desktop
trap 'stop_desktop; rm -rf "${WORK:-}"' EXIT
fresh_copy "$1"

# Field places in client coordinates (the menu bar is about 20 pixels high).
EDIT2="200 61"

echo "closing the main window ends with 0"
start_app
wmctrl -i -c "$WIN"
app_ends 0

echo "many launches leave no zombie"
start_app
activate "$WIN"
# shellcheck disable=SC2086
type_into $EDIT2 "true"
for _ in $(seq 40); do xdotool key F3; done
no_zombies() { [[ $(ps -o stat= --ppid "$APP_PID") != *Z* ]]; }
launched() { [ "$(ps -o pid= --ppid "$APP_PID" | wc -l)" -eq 0 ]; }
wait_for 20 no_zombies || fail "zombies left: $(ps -o pid=,stat= --ppid "$APP_PID")"
wait_for 20 launched || fail "children left"
wmctrl -i -c "$WIN"
app_ends 0

echo "all passed"
