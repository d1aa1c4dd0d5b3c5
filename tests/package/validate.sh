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
# AppStream 1.0 (Debian 13) asks for <developer id=...>, a tag that 0.16 (Debian 12) does not
# know and fails on; the metadata keeps <developer_name>, which both read, and 1.0's two notes
# about it count as hints there. 0.16 refuses to override tags it does not know.
overrides=()
if [[ $(appstreamcli --version) != *"version: 0."* ]]; then
    overrides=("--override=developer-name-tag-deprecated=pedantic,developer-info-missing=pedantic")
fi
# --no-net: the screenshots are named, not fetched.
appstreamcli validate --no-net --strict --pedantic "${overrides[@]}" "$tree"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net --strict "${overrides[@]}" "$tree"

echo "PASS"
