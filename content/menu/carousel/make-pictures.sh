#!/bin/sh
# Makes the category carousel's ten pictures with ffmpeg: for each of the five menu
# categories a normal picture (a quiet grey card that the carousel's blue tint turns into
# navy) and a selected one (the category's colour, lighter at the top), 280x280 with
# rounded corners in the alpha channel. The names are drawn by the scene's labels, so the
# same white text reads on both. Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -v error -y "$@"; }

# Opaque inside a rounded square of radius 28, with a one-pixel soft edge.
r=28
corner="hypot(clip(X,$r,W-1-$r)-X,clip(Y,$r,H-1-$r)-Y)"
alpha="a='255*clip($r+0.5-$corner,0,1)'"

# A vertical shade: 8% lighter at the top edge, 12% darker at the bottom.
shade() { echo "clip($1*(1.08-0.20*Y/H),0,255)"; }

# name, red, green, blue of the selected tile
make() {
    name=$1 red=$2 green=$3 blue=$4
    ff -f lavfi -i "color=c=black:size=280x280,format=rgba" \
        -vf "geq=r='$(shade 90)':g='$(shade 88)':b='$(shade 96)':$alpha" -frames:v 1 "${name}_normal.png"
    ff -f lavfi -i "color=c=black:size=280x280,format=rgba" \
        -vf "geq=r='$(shade "$red")':g='$(shade "$green")':b='$(shade "$blue")':$alpha" -frames:v 1 "${name}_selected.png"
}

make augmented_reality 53 133 189
make our_services 217 96 76
make about_us 74 156 120
make contact_us 141 94 177
make latest_news 199 122 18
