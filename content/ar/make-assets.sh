#!/bin/sh
# Makes the AR scene's small assets with ffmpeg: one baked 2D clip per business card
# (an 8-frame sprite sheet and its frame list), the two video surface textures and the
# cards' chime. Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -v error -y "$@"; }

# A card's clip: 8 frames of 96x64 from a moving test pattern, tinted per card, tiled
# 4 across and 2 down; frames 0-3 are the intro, 4-7 the idle loop.
hue=0
for card in Torvin Yorra Dravel Losira OrrinVasko Fenwix Marisel Ulvo; do
    lower=$(echo "$card" | tr 'A-Z' 'a-z')
    ff -f lavfi -i "testsrc=size=96x64:rate=8:duration=1" -vf "hue=h=$hue,tile=4x2" -frames:v 1 "card_$lower.png"
    cat > "card_$lower.json" <<JSON
{"image": "card_$lower.png", "fps": 8,
 "frames": [[0,0,96,64],[96,0,96,64],[192,0,96,64],[288,0,96,64],
            [0,64,96,64],[96,64,96,64],[192,64,96,64],[288,64,96,64]],
 "sequences": [{"name": "intro", "first": 0, "last": 3}, {"name": "idle", "first": 4, "last": 7}]}
JSON
    hue=$((hue + 45))
done

# Main textures a find gives the video surface until the first video frame arrives.
ff -f lavfi -i "color=c=black:size=16x16" -frames:v 1 video_black.png
ff -f lavfi -i "color=c=0x00ff33:size=16x16" -frames:v 1 video_green.png
# Pictures of the targets without video: the poster and the flyer.
ff -f lavfi -i "smptebars=size=128x96" -frames:v 1 poster.png
ff -f lavfi -i "rgbtestsrc=size=128x96" -frames:v 1 flyer.png

ff -f lavfi -i "sine=frequency=660:duration=0.5" -af "afade=t=out:st=0.3:d=0.2" -ac 1 -ar 22050 chime.wav
