#!/bin/sh
# SPDX-License-Identifier: MIT
# Validates the desktop entry and the AppStream metainfo with the desktop's own
# validators, each only where it is installed.
set -e
dir=$(dirname "$0")
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$dir/io.github.noisebed.Noisebed.desktop"
  echo "desktop entry valid"
else
  echo "desktop-file-validate not installed; desktop entry not checked"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net --pedantic "$dir/io.github.noisebed.Noisebed.metainfo.xml"
else
  echo "appstreamcli not installed; metainfo not checked"
fi
