#!/bin/sh
# Regenerates every PNG in this folder from its SVG source.
# Needs rsvg-convert (Debian package librsvg2-bin). Run from anywhere: sh resources/icons/render.sh
set -eu
cd "$(dirname "$0")"

# toolbar pictures: 20x20 design, 1x and 2x
for name in tb-add tb-remove tb-rename tb-settings tb-about tb-info; do
    rsvg-convert -w 20 -h 20 "$name.svg" -o "$name.png"
    rsvg-convert -w 40 -h 40 "$name.svg" -o "$name@2x.png"
done

# list row: 16x16 design, 1x and 2x
rsvg-convert -w 16 -h 16 row.svg -o row.png
rsvg-convert -w 32 -h 32 row.svg -o row@2x.png

# list warnings in the Preview column: 16x16 design, 1x and 2x
for name in issue-skip issue-unchanged; do
    rsvg-convert -w 16 -h 16 "$name.svg" -o "$name.png"
    rsvg-convert -w 32 -h 32 "$name.svg" -o "$name@2x.png"
done

# application icon: pixel-fitted drawings for the small sizes, the 128 design for the rest
rsvg-convert -w 16 -h 16 quorvin-small.svg -o quorvin-16.png
rsvg-convert --page-width=22 --page-height=22 --left=-1 --top=-1 -w 24 -h 24 quorvin-medium.svg -o quorvin-22.png
rsvg-convert -w 24 -h 24 quorvin-medium.svg -o quorvin-24.png
for size in 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" quorvin.svg -o "quorvin-$size.png"
done
