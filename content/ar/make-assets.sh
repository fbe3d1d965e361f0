#!/bin/sh
# Makes the AR scene's small assets with ffmpeg: one baked 2D clip per business card
# (an 8-frame sprite sheet and its frame list), the poster and flyer pictures, the two
# video surface textures and the cards' chime. Run from anywhere; the files land next to
# this script. Everything is drawn in the studio's palette: navy, amber and white.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -v error -y "$@"; }

fonts=/usr/share/fonts/truetype/dejavu
bold="fontfile=$fonts/DejaVuSans-Bold.ttf"
book="fontfile=$fonts/DejaVuSans.ttf"
light="fontfile=$fonts/DejaVuSans-ExtraLight.ttf"
navy=0x101828
amber=0xF2B84B

# A card's clip: 8 frames tiled 4 across and 2 down, each the shape of the card's animation
# quad. Frames 0-3 are the intro (the name slides in, the underline draws, the role fades
# up) and end on the finished card, which stays when the intro stops; 4-7 are the idle
# loop, the amber underline breathing.
W=512
H=272
# rounded R: the alpha of a picture whose corners are rounded by R pixels, smooth at the rim
rounded() {
    echo "255*clip($1+0.5-hypot(max(max($1-X,X-(W-1-$1)),0),max(max($1-Y,Y-(H-1-$1)),0)),0,1)"
}
# The navy panel, a shade lighter at the top.
ff -f lavfi -i "color=c=black:size=${W}x$H,format=rgba" -vf \
    "geq=r='16+7*(1-Y/H)':g='24+10*(1-Y/H)':b='40+18*(1-Y/H)':a='$(rounded 22)'" -frames:v 1 "$work/panel.png"

# card ID "Shown Name" "Role"
card() {
    lower=$1
    shown=$2
    role=$3
    # frame: name x offset, name alpha, underline width, underline alpha, role alpha, role drop
    set -- "-32 0 0 0 0 0" "-32 0.35 48 1 0 0" "-12 0.8 120 1 0.45 6" "0 1 168 1 1 0" \
        "0 1 168 1 1 0" "0 1 182 0.85 1 0" "0 1 196 0.7 1 0" "0 1 182 0.85 1 0"
    n=0
    for f in "$@"; do
        # shellcheck disable=SC2086  # the frame's six numbers split into the positional list
        set -- $f
        line=""
        [ "$3" -gt 0 ] && line=",drawbox=x=36:y=178:w=$3:h=6:color=$amber@$4:t=fill"
        ff -i "$work/panel.png" -vf \
            "drawtext=$bold:text='V E L M O R A':fontsize=15:fontcolor=$amber:x=36:y=36,\
drawtext=$light:text='design agency':fontsize=15:fontcolor=white@0.6:x=w-tw-36:y=36,\
drawtext=$bold:text='$shown':fontsize=58:fontcolor=white:alpha=$2:x=36+$1:y=98$line,\
drawtext=$book:text='$role':fontsize=25:fontcolor=0xD5DAE3:alpha=$5:x=36:y=202+$6" \
            -frames:v 1 "$work/$lower-$n.png"
        n=$((n + 1))
    done
    ff -start_number 0 -i "$work/$lower-%d.png" -vf "tile=4x2" -frames:v 1 "card_$lower.png"
    cat > "card_$lower.json" <<JSON
{"image": "card_$lower.png", "fps": 8,
 "frames": [[0,0,$W,$H],[$W,0,$W,$H],[$((2 * W)),0,$W,$H],[$((3 * W)),0,$W,$H],
            [0,$H,$W,$H],[$W,$H,$W,$H],[$((2 * W)),$H,$W,$H],[$((3 * W)),$H,$W,$H]],
 "sequences": [{"name": "intro", "first": 0, "last": 3, "then": "idle"}, {"name": "idle", "first": 4, "last": 7}]}
JSON
}
# Names, roles, address and website come from the agency's content, so the cards and the
# flyer say what the menu says.
content() { # KEY...: one line per value, from content/agency.toml
    /usr/bin/python3 -c 'import sys, tomllib
data = tomllib.load(open("../agency.toml", "rb"))
for key in sys.argv[1:]:
    value = data
    for part in key.split("."):
        value = value[part]
    print(value)' "$@"
}
for id in $(/usr/bin/python3 -c 'import tomllib; print(*tomllib.load(open("../agency.toml", "rb"))["team"])'); do
    card "$id" "$(content "team.$id.name")" "$(content "team.$id.role")"
done
website=$(content links.company_website)
address=$(content agency.address_short)

# The card's link buttons' shape, white to take its colour from the scene (28x22 canvas
# units, at four pixels a unit). The brochures' buttons round their own corners.
ff -f lavfi -i "color=c=white:size=112x88,format=rgba" -vf "geq=r=255:g=255:b=255:a='$(rounded 20)'" \
    -frames:v 1 button_card.png

# Main textures a find gives the video surface until the first video frame arrives.
ff -f lavfi -i "color=c=black:size=16x16" -frames:v 1 video_black.png
ff -f lavfi -i "color=c=0x00ff33:size=16x16" -frames:v 1 video_green.png

# Pictures of the targets without video, as printed pieces on paper:
# the poster (an amber sun over navy, cut by widening stripes) and the flyer (an open
# studio night).
PW=512
PH=724
disc() { # cx cy r: 1 inside the disc, smooth at its rim
    echo "clip($3+0.5-hypot(X-$1,Y-$2),0,1)"
}
inner="between(X,28,$((PW - 29)))*between(Y,28,$((PH - 29)))"
cut="gte(Y,262)*lt(mod(Y-262,24),3+(Y-262)/12)"
sun="$(disc 318 262 150)*(1-$cut)"
sunp="(($inner)*($sun))"
artp="($inner)"
mix() { # paper navy amber for one channel
    echo "$1*(1-$artp)+$artp*($2*(1-$sunp)+$3*$sunp)"
}
ff -f lavfi -i "color=c=black:size=${PW}x$PH,format=rgb24" -vf \
    "geq=r='$(mix 246 16 242)':g='$(mix 243 24 184)':b='$(mix 236 40 75)',\
drawtext=$bold:text='V E L M O R A':fontsize=17:fontcolor=white:x=64:y=68,\
drawtext=$book:text='No. 07':fontsize=16:fontcolor=$amber:x=w-tw-64:y=68,\
drawtext=$bold:text='Print':fontsize=58:fontcolor=white:x=62:y=462,\
drawtext=$bold:text='that moves.':fontsize=58:fontcolor=white:x=62:y=530,\
drawbox=x=64:y=616:w=56:h=4:color=$amber:t=fill,\
drawtext=$book:text='AUGMENTED PRINT  ·  MOTION  ·  3D':fontsize=15:fontcolor=$amber:x=64:y=634,\
drawtext=$light:text='$website':fontsize=14:fontcolor=white@0.6:x=64:y=660" -frames:v 1 poster.png

band="lt(Y,318)"
badge="$(disc 392 318 74)"
fmix() { # paper navy amber for one channel
    echo "($1*(1-$band)+$2*$band)*(1-$badge)+$3*$badge"
}
ff -f lavfi -i "color=c=black:size=${PW}x$PH,format=rgb24" -vf \
    "geq=r='$(fmix 246 16 242)':g='$(fmix 243 24 184)':b='$(fmix 236 40 75)',\
drawtext=$bold:text='V E L M O R A':fontsize=16:fontcolor=$amber:x=48:y=52,\
drawtext=$bold:text='Open':fontsize=66:fontcolor=white:x=44:y=118,\
drawtext=$bold:text='Studio Night':fontsize=50:fontcolor=white:x=46:y=196,\
drawtext=$bold:text='FREE':fontsize=26:fontcolor=$navy:x=392-tw/2:y=290,\
drawtext=$book:text='ENTRY':fontsize=17:fontcolor=$navy:x=392-tw/2:y=324,\
drawtext=$bold:text='Friday 12 March':fontsize=34:fontcolor=$navy:x=48:y=424,\
drawtext=$book:text='from 6 pm, doors close at 11':fontsize=21:fontcolor=$navy@0.8:x=48:y=470,\
drawbox=x=48:y=522:w=416:h=2:color=$amber:t=fill,\
drawtext=$book:text='Talks  ·  AR demos  ·  Drinks':fontsize=21:fontcolor=$navy:x=48:y=546,\
drawtext=$book:text='$address':fontsize=21:fontcolor=$navy@0.8:x=48:y=584,\
drawtext=$light:text='$website':fontsize=17:fontcolor=$navy@0.7:x=48:y=654" -frames:v 1 flyer.png

ff -f lavfi -i "sine=frequency=660:duration=0.5" -af "afade=t=out:st=0.3:d=0.2" -ac 1 -ar 22050 chime.wav
