#!/bin/sh
# Renders the social link buttons' glyphs (72x72 PNGs, white on clear, tinted by the scene)
# from the SVG drawings beside this script. Needs rsvg-convert (librsvg2-bin). Run from
# anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
for svg in *.svg; do
    rsvg-convert --format png -o "${svg%.svg}.png" "$svg"
done
