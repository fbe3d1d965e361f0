#!/bin/sh
# Makes the small videos under content/video from generated sources, so that nothing is
# downloaded. Run from anywhere; needs the ffmpeg command.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/content/video"
mkdir -p "$out"
enc="-c:v libx264 -preset veryslow -tune stillimage -pix_fmt yuv420p -movflags +faststart -an -y -loglevel error"

# Test pattern: the standard moving test source, 3 s at 30 fps.
ffmpeg -f lavfi -i "testsrc=size=320x240:rate=30:duration=3" $enc "$out/testsrc.mp4"

# Frame ramp: frame n is one flat colour, red = 8n, green = 255 - 8n, blue = 128, so a
# decoded pixel tells which frame it came from. 30 frames at 30 fps, 64x48.
ffmpeg -f lavfi -i "color=black:size=64x48:rate=30:duration=1,format=rgb24,geq=r='8*N':g='255-8*N':b='128'" \
    $enc -g 10 -qp 0 "$out/ramp.mp4"

# Green screen: a presenter stand-in (an orange box walking across) on pure key green.
ffmpeg -f lavfi -i "color=0x00ff00:size=320x240:rate=30:duration=4" \
    -vf "drawbox=x='mod(t*60,240)':y=60:w=80:h=140:color=0xe07020:t=fill,drawbox=x='mod(t*60,240)+20':y=30:w=40:h=40:color=0xf0c090:t=fill" \
    $enc "$out/greenscreen.mp4"

# The oil painting's moving version: a slow colour wash over a frame, looping cleanly.
ffmpeg -f lavfi -i "gradients=size=320x240:rate=30:duration=4:speed=0.02:c0=0x3a2a18:c1=0xc89a50:c2=0x6a7a3a:nb_colors=3" \
    -vf "drawbox=x=0:y=0:w=iw:h=ih:color=0x2a1a0a:t=12" $enc "$out/painting.mp4"
