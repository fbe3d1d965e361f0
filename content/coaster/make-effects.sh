#!/bin/sh
# Makes the coaster show's effect pictures with ffmpeg, in the studio's amber, cream and
# navy, each on a transparent ground so that blending never greys the view:
#   spiral.png   the swirl the coaster rises out of
#   burst.png    the flash and shock ring of the burst
#   sparkle.png  the glints that stay around the logo
#   logo.png     the Velmora roundel the burst leaves behind
# Run from anywhere; the files land next to this script.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -v error -y "$@"; }
fonts=/usr/share/fonts/truetype/dejavu

# Polar coordinates from the picture's centre: r is 0 there and 1 at the inscribed circle.
R='hypot(X-W/2,Y-H/2)/(W/2)'
T='atan2(Y-H/2,X-W/2)'

# Three arms winding inwards, thinning and fading towards the rim.
ff -f lavfi -i "color=c=black:size=512x512,format=rgba" -vf \
    "geq=r='255':g='190+65*clip(1-$R,0,1)':b='90+150*clip(1-1.4*$R,0,1)':\
a='255*clip(pow(0.5+0.5*sin(3*$T-15*$R),4)*clip(1-$R,0,1)*2.2*clip(4*$R,0,1),0,1)'" \
    -frames:v 1 spiral.png

# Twelve rays, a shock ring and a hot core, white at the heart, amber, then ember at the rim.
ff -f lavfi -i "color=c=black:size=512x512,format=rgba" -vf \
    "geq=r='255':g='235-120*clip($R,0,1)':b='190-160*clip($R,0,1)':\
a='255*clip(pow(abs(cos(6*$T)),18)*clip(1-$R,0,1)*1.2+0.85*exp(-pow(($R-0.66)/0.07,2))+exp(-pow($R/0.22,2)),0,1)'" \
    -frames:v 1 burst.png

# Four-pointed glints of several sizes scattered round the middle.
star() { # x y size (pixels)
    echo "(exp(-abs(X-$1)/2-abs(Y-$2)/$3)+exp(-abs(Y-$2)/2-abs(X-$1)/$3)+exp(-(pow(X-$1,2)+pow(Y-$2,2))/(0.08*$3*$3)))"
}
glints="$(star 150 170 46)+$(star 372 128 30)+$(star 420 330 52)+$(star 110 380 26)+$(star 262 450 34)+$(star 300 80 20)+$(star 60 250 18)"
ff -f lavfi -i "color=c=black:size=512x512,format=rgba" -vf \
    "geq=r='255':g='244':b='214':a='255*clip($glints,0,1)'" -frames:v 1 sparkle.png

# A navy roundel with an amber rim, the amber V and the name beneath it.
ff -f lavfi -i "color=c=0x1B2640:size=512x512,format=rgba" -vf \
    "geq=r='if(gt($R,0.86),242,27)':g='if(gt($R,0.86),184,38)':b='if(gt($R,0.86),75,64)':\
a='255*clip((1-$R)*W/2,0,1)',\
drawtext=fontfile=$fonts/DejaVuSans-Bold.ttf:text='V':fontsize=250:fontcolor=0xF2B84B:x=(w-tw)/2:y=88,\
drawtext=fontfile=$fonts/DejaVuSans-Bold.ttf:text='V E L M O R A':fontsize=40:fontcolor=0xF7F3EC:x=(w-tw)/2:y=352,\
drawtext=fontfile=$fonts/DejaVuSans.ttf:text='design agency':fontsize=26:fontcolor=0xF2B84B:x=(w-tw)/2:y=408" \
    -frames:v 1 logo.png
