#!/bin/sh
# Makes the staff page's portraits (240x240 PNG, a coloured tile with the initial) with
# ffmpeg. Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff() { ffmpeg -v error -y "$@"; }

for entry in Torvin:0x1f8fbf Yorra:0x2e9e5b Dravel:0xd0702a Losira:0x8a4fc2 OrrinVasko:0xc23b4f \
    Fenwix:0x3a6ea5 Marisel:0xb58b00 Ulvo:0x4d7c5f; do
    name=${entry%%:*}
    colour=${entry#*:}
    initial=$(echo "$name" | cut -c1)
    lower=$(echo "$name" | tr 'A-Z' 'a-z')
    ff -f lavfi -i "color=c=$colour:size=240x240" \
        -vf "drawtext=fontfile=$font:fontsize=120:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2:text='$initial'" \
        -frames:v 1 "$lower.png"
done
