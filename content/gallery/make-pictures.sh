#!/bin/sh
# Makes the Our Services picture carousel's sample pictures (0.jpg to 3.jpg, 640x400)
# with ffmpeg, one per service, and leaves captions.txt (line n captions picture n) as it
# is. Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff() { ffmpeg -v error -y "$@"; }

n=0
for entry in "testsrc2:Print targets" "smptehdbars:Video overlays" "rgbtestsrc:3D showcases" "mandelbrot:Green-screen shoots"; do
    source=${entry%%:*}
    label=${entry#*:}
    ff -f lavfi -i "$source=size=640x400" \
        -vf "drawbox=x=0:y=320:w=640:h=80:color=black@0.6:t=fill,drawtext=fontfile=$font:fontsize=40:fontcolor=white:x=(w-text_w)/2:y=340:text='$label'" \
        -frames:v 1 -q:v 4 "$n.jpg"
    n=$((n + 1))
done
