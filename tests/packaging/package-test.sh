#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user gets it: made by CPack from the build tree into a scratch folder, unpacked with
# dpkg-deb -x into a scratch root and run from there (--version, a 2 s render that must find the package's own
# samples), its desktop entry, AppStream metadata and manual page checked by their own tools, and lintian with no
# error and no warning that is not overridden (and explained) in packaging/. Prints how long each step took.
# Usage: package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli soxi man; do
  if ! command -v "$tool" >/dev/null; then
    echo "package test: $tool is not installed (make deb installs what the package needs)" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}
# step NAME COMMAND...: runs it, its output kept in $work/log and shown when it fails; prints its time.
step() {
  local name=$1 started ended
  shift
  started=$(date +%s.%N)
  if ! "$@" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "$name failed"
  fi
  ended=$(date +%s.%N)
  awk -v n="$name" -v a="$started" -v b="$ended" 'BEGIN { printf "%-28s %6.2f s\n", n, b - a }'
}

step "cpack" cpack --config "$build/CPackConfig.cmake" -B "$work/out"
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "noisebed_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"
# dpkg-shlibdeps found the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libqt6uitools6 libsndfile1 libsoxr0 libpulse0; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

step "dpkg-deb -x" dpkg-deb -x "$deb" "$work/root"
root=$work/root
for path in usr/bin/noisebed usr/share/noisebed/samples usr/share/noisebed/HXViewController.ui \
  usr/share/noisebed/led_on.png usr/share/applications/io.github.noisebed.Noisebed.desktop \
  usr/share/metainfo/io.github.noisebed.Noisebed.metainfo.xml \
  usr/share/icons/hicolor/256x256/apps/io.github.noisebed.Noisebed.png usr/share/man/man1/noisebed.1.gz \
  usr/share/bash-completion/completions/noisebed usr/share/doc/noisebed/copyright \
  usr/share/doc/noisebed/changelog.gz; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
ls "$root"/usr/share/noisebed/samples/*.wav >/dev/null || fail "the package has no samples"

# From the unpacked root, nothing pointing at the build tree: the program finds share/noisebed beside its bin/.
run() { env -u NOISEBED_RESOURCES "$root/usr/bin/noisebed" "$@"; }
step "noisebed --version" run --version
[ "$(cat "$work/log")" = "noisebed $version" ] || fail "--version says '$(cat "$work/log")', the package is $version"
step "noisebed render 2 s" run render --seconds 2 --seed 1 --output "$work/two.wav"
if grep -q "no samples" "$work/log"; then
  fail "the unpacked program did not find its samples: $(cat "$work/log")"
fi
[ "$(soxi -s "$work/two.wav")" = 88200 ] || fail "the render holds $(soxi -s "$work/two.wav") frames, not 88200"

step "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/io.github.noisebed.Noisebed.desktop"
step "appstreamcli validate" appstreamcli validate --no-net --pedantic \
  "$root/usr/share/metainfo/io.github.noisebed.Noisebed.metainfo.xml"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/io.github.noisebed.Noisebed.metainfo.xml" \
  || fail "the AppStream metadata has no release $version"
# As lintian reads it: groff's warnings on stderr, the page itself thrown away.
manual_warnings() { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null; }
step "man page" manual_warnings "$root/usr/share/man/man1/noisebed.1.gz"
[ ! -s "$work/log" ] || fail "man warns about the manual page: $(cat "$work/log")"
zcat "$root/usr/share/man/man1/noisebed.1.gz" | grep -q "noisebed $version" || fail "the manual page is not of $version"
step "bash -n completion" bash -n "$root/usr/share/bash-completion/completions/noisebed"

# Its "I:" notes are shown too, though only errors and warnings fail the test.
step "lintian" lintian --fail-on error,warning --display-info "$deb"
sed 's/^/  /' "$work/log"
