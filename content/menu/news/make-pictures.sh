#!/bin/sh
# Renders what a Latest News tile shows for a picture that could not be downloaded
# (960x540 PNG, the tiles' 16:9) from the SVG drawing beside this script. Needs
# rsvg-convert (librsvg2-bin). Run from anywhere; the file lands next to this script.
set -eu
cd "$(dirname "$0")"
for svg in *.svg; do
    rsvg-convert --format png -o "${svg%.svg}.png" "$svg"
done
