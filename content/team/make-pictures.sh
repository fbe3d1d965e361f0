#!/bin/sh
# Makes the staff page's portraits (240x240 PNG) with ffmpeg: flat illustrated busts in the
# studio's manner, each on its own colour, no two alike in hair, skin and shirt. Run from
# anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -v error -y "$@"; }

inside() { # cx cy rx ry: 1 inside the ellipse
    echo "lte(pow((X-$1)/$3,2)+pow((Y-$2)/$4,2),1)"
}
head=$(inside 120 112 40 48)
cap="$(inside 120 98 47 44)*lt(Y,88+0.014*pow(X-120,2))"
long="$(inside 120 132 56 72)*lt(Y,196)"
bun=$(inside 120 52 21 21)
neck="between(X,106,134)*between(Y,140,190)"
body=$(inside 120 272 102 84)
collar="lt(abs(X-120),(Y-184)*0.55)*between(Y,184,222)"
glasses="(between(hypot(X-103,Y-114),9,12.5)+between(hypot(X-137,Y-114),9,12.5)+between(X,112,128)*between(Y,112,115))*between(Y,100,128)"

# portrait NAME STYLE GLASSES SKIN HAIR SHIRT BACKGROUND (colours as R,G,B)
portrait() {
    name=$1 style=$2 specs=$3
    expr=""
    for channel in 1 2 3; do
        skin=$(echo "$4" | cut -d, -f$channel)
        hair=$(echo "$5" | cut -d, -f$channel)
        shirt=$(echo "$6" | cut -d, -f$channel)
        back=$(echo "$7" | cut -d, -f$channel)
        hairFront=$cap hairBack=0
        case $style in
            long) hairBack=$long ;;
            bun) hairFront="($cap+$bun)" ;;
            shaved) hairFront="$(inside 120 108 42 50)*lt(Y,76+0.01*pow(X-120,2))" ;;
        esac
        frame=0
        [ "$specs" = glasses ] && frame="$glasses*$head"
        v="if($frame,30,if($hairFront,$hair,if($head,$skin,if($neck,$skin*0.86,if($hairBack,$hair,\
if($body*(1-$collar),$shirt,if($body,$skin*0.86,$back*(1.06-0.12*hypot(X-120,Y-100)/170))))))))"
        case $channel in 1) expr="r='$v'" ;; 2) expr="$expr:g='$v'" ;; 3) expr="$expr:b='$v'" ;; esac
    done
    ff -f lavfi -i "color=c=black:size=240x240,format=rgb24" -vf "geq=$expr" -frames:v 1 "$name.png"
}

portrait torvin shaved glasses 198,134,96 40,32,30 27,38,64 242,184,75
portrait yorra long plain 241,194,160 150,70,40 53,133,120 247,226,196
portrait dravel short plain 141,85,54 30,26,26 242,184,75 160,190,220
portrait losira bun glasses 224,172,130 40,32,30 217,96,76 246,236,222
portrait orrinvasko short glasses 255,214,180 220,180,100 141,94,177 206,226,214
portrait fenwix long plain 170,110,75 30,26,26 247,243,236 217,96,76
portrait marisel bun plain 241,194,160 95,60,35 27,38,64 236,206,150
portrait ulvo short plain 224,172,130 170,170,175 53,133,120 196,206,232
