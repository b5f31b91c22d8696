#!/usr/bin/env bash
# Renders the artwork into the files the program embeds and installs. The rendered
# files are committed; run this after changing an SVG (needs librsvg2-bin and webp).
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 192 -h 192 emblem.svg -o ../emblem.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 800 -h 762 mark.svg -o "$tmp/logo.png"
cwebp -quiet -q 90 -alpha_q 100 "$tmp/logo.png" -o ../logo.webp
mkdir -p icons
for s in 256 64 48 32 24 16; do rsvg-convert -w "$s" -h "$s" emblem.svg -o "icons/kelvaro-$s.png"; done
