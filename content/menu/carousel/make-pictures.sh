#!/bin/sh
# Makes the category carousel's ten pictures with ffmpeg: for each of the five menu
# categories a normal picture (quiet grey tile, outlined) and a selected one (the
# category's colour, filled), 280x280 with the category's name. Run from anywhere; the
# files land next to this script.
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff() { ffmpeg -v error -y "$@"; }

# name, first line, second line, colour of the selected tile
make() {
    name=$1 line1=$2 line2=$3 colour=$4
    text="drawtext=fontfile=$font:fontsize=34:fontcolor=FG:x=(w-text_w)/2:y=H1:text='$line1',drawtext=fontfile=$font:fontsize=34:fontcolor=FG:x=(w-text_w)/2:y=H2:text='$line2'"
    layout=$(echo "$text" | sed 's/H1/(h\/2)-40/; s/H2/(h\/2)+6/')
    normal=$(echo "$layout" | sed 's/FG/0x5a5f6b/g')
    selected=$(echo "$layout" | sed 's/FG/white/g')
    ff -f lavfi -i "color=c=0xe4e6ea:size=280x280" \
        -vf "drawbox=x=8:y=8:w=264:h=264:color=0x9aa0ac:t=6,$normal" -frames:v 1 "${name}_normal.png"
    ff -f lavfi -i "color=c=$colour:size=280x280" \
        -vf "drawbox=x=8:y=8:w=264:h=264:color=white@0.8:t=6,$selected" -frames:v 1 "${name}_selected.png"
}

make augmented_reality "Augmented" "Reality" 0x1f8fbf
make our_services "Our" "Services" 0x2e9e5b
make about_us "About" "Us" 0xd0702a
make contact_us "Contact" "Us" 0x8a4fc2
make latest_news "Latest" "News" 0xc23b4f
