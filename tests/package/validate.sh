#!/usr/bin/env bash
# Debian's and freedesktop.org's own checkers on the built package, and on the desktop
# entry and AppStream metadata as the package carries them.
# usage: validate.sh growmeter_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

echo "lintian"
lintian --fail-on error,warning --pedantic --display-info "$deb"

echo "desktop-file-validate"
dpkg-deb -x "$deb" "$tree"
# Hints are suggestions; warnings and errors fail.
out=$(desktop-file-validate "$tree"/usr/share/applications/*.desktop 2>&1) || { echo "$out"; exit 1; }
if grep -E ': (warning|error):' <<<"$out"; then exit 1; fi
[ -z "$out" ] || echo "$out"

echo "appstreamcli validate"
# --no-net: the screenshots are named, not fetched.
appstreamcli validate --no-net --strict --pedantic "$tree"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net --strict "$tree"

echo "PASS"
