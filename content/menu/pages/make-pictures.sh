#!/bin/sh
# Renders the header pictures of the menu's text pages (920x460 PNGs: flat drawings stay
# sharper and smaller than as JPEGs) from the SVG drawings beside this script. Needs
# rsvg-convert (librsvg2-bin). Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
for svg in *.svg; do
    rsvg-convert --format png -o "${svg%.svg}.png" "$svg"
done
