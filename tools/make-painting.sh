#!/bin/sh
# Makes the oil painting's print and its living version from a real painting: Vincent van
# Gogh's The Starry Night (1889, public domain), as Debian's opencv-doc package ships it
# (see content/targets/SOURCES.md).
#   content/targets/OilPainting.jpg  the print: the painting in a cream mat and a dark frame
#   content/video/painting.mp4       the same print coming alive: its first frame is the
#                                    print itself, then the sky's swirls flow and the stars'
#                                    light wavers, and after 8 s it settles back on the print,
#                                    so the loop has no seam
# Run from anywhere; needs ImageMagick and ffmpeg.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
painting=/usr/share/doc/opencv-doc/examples/data/starry_night.jpg

# The print, 1072x870: the painting at 1000 px wide in a narrow cream mat and a dark frame.
convert "$painting" -filter Lanczos -resize 1000x -bordercolor '#f1eadb' -border 14 \
    -mattecolor '#5a3d22' -frame 22x22+8+8 -strip "$work/print.png"
convert "$work/print.png" -quality 88 "$root/content/targets/OilPainting.jpg"

# The motion, in the print's pixels: the painting starts at (36, 36) and is 1000 wide; its
# sky reaches down to about y = 520 (the hills). Displacement maps hold 128 for "stay";
# they are drawn at a quarter of the size (the flow is smooth) and scaled up.
seconds=8
w=268
h=218
# the strength: 0 on the first and last frame, easing in and out over the clip
strength="pow(sin(PI*T/$seconds),2)"
# the sky, in quarter-size pixels, faded out towards the hills and kept off the mat
sky="clip((130-Y)/12,0,1)*gt(X,9)*lt(X,259)*gt(Y,9)"
ff() { ffmpeg -v error -y "$@"; }
ff -f lavfi -i "color=gray:size=${w}x$h:rate=30:duration=$seconds,format=gray" \
    -vf "geq=lum='128+7*$strength*$sky*sin(2*PI*(Y/22-T/4))'" -c:v ffv1 "$work/dx.mkv"
ff -f lavfi -i "color=gray:size=${w}x$h:rate=30:duration=$seconds,format=gray" \
    -vf "geq=lum='128+4*$strength*$sky*sin(2*PI*(X/30+T/$seconds))'" -c:v ffv1 "$work/dy.mkv"
# The stars waver: the print's brightest sky, blurred, pulses over it.
convert "$work/print.png" -colorspace gray -threshold 72% -blur 0x6 "$work/glow.png"
ff -loop 1 -framerate 30 -t $seconds -i "$work/print.png" -i "$work/dx.mkv" -i "$work/dy.mkv" \
    -loop 1 -framerate 30 -t $seconds -i "$work/glow.png" -filter_complex \
    "[1]scale=1072:870,format=gray[x];[2]scale=1072:870,format=gray[y];
     [0]format=rgb24[p];[p][x][y]displace=edge=smear,format=gbrp[moving];
     [3]format=gray,geq=lum='lum(X,Y)*0.35*$strength*(0.5+0.5*sin(2*PI*T*0.75))',format=gbrp[light];
     [moving][light]blend=all_mode=screen:shortest=1,scale=768:624,format=yuv420p" \
    -c:v libx264 -preset veryslow -crf 26 -movflags +faststart -an -r 30 "$root/content/video/painting.mp4"
