#!/bin/sh
# Makes the white rounded rectangles that give the menu's cards and buttons their corners:
# a RawImage tints its picture with its colour, so one white shape of the object's exact
# size in canvas units serves every colour. round-WxH-rR.png is W by H with corners of
# radius R and a one-pixel soft edge. Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"

shape() {
    w=$1 h=$2 r=$3
    corner="hypot(clip(X,$r,W-1-$r)-X,clip(Y,$r,H-1-$r)-Y)"
    ffmpeg -v error -y -f lavfi -i "color=c=white:size=${w}x${h},format=rgba" \
        -vf "geq=r=255:g=255:b=255:a='255*clip($r+0.5-$corner,0,1)'" -frames:v 1 "round-${w}x${h}-r${r}.png"
}

shape 120 8 3
shape 120 12 5
shape 120 120 59
shape 240 8 3
shape 280 110 28
shape 360 110 28
shape 380 120 28
shape 380 620 28
shape 420 120 28
shape 600 120 28
shape 880 720 28
shape 900 700 28
shape 920 130 28
shape 960 130 28
shape 960 150 28
shape 1000 1840 28
