#!/bin/sh
# Makes the small videos under content/video from generated sources, so that nothing is
# downloaded. Run from anywhere; needs the ffmpeg command.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/content/video"
mkdir -p "$out"
enc="-c:v libx264 -preset veryslow -pix_fmt yuv420p -movflags +faststart -an -y -loglevel error"
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
inside() { echo "lte(pow((X-($1))/$3,2)+pow((Y-($2))/$4,2),1)"; }

# The Quellon FC brochure's film: a match-day title. A ball bounces in across rings that
# open out from the centre, then the title slides in. 3 s at 30 fps.
ring="lt(abs(hypot(X-160,Y-120)-mod(T*90,150)),5)*gt(mod(T*90,150),8)"
ball=$(inside "40+T*80" "196-abs(sin(T*3.4))*110" 14 14)
ffmpeg -f lavfi -i "color=black:size=320x240:rate=30:duration=3,format=rgb24" -vf \
    "geq=r='if($ball,247,if($ring,242,22+10*Y/240))':g='if($ball,243,if($ring,184,30+16*Y/240))':\
b='if($ball,236,if($ring,75,52+26*Y/240))',\
drawtext=fontfile=$bold:fontsize=38:fontcolor=0xF7F3EC:x='min(30,-260+t*260)':y=70:text='MATCHDAY',\
drawtext=fontfile=$book:fontsize=18:fontcolor=0xF2B84B:alpha='clip(t-1.4,0,1)':x=32:y=116:text='Quellon FC · new kit'" \
    $enc "$out/matchday.mp4"

# Test pattern: the standard moving test source, 3 s at 30 fps. The player's tests read it.
ffmpeg -f lavfi -i "testsrc=size=320x240:rate=30:duration=3" $enc -tune stillimage "$out/testsrc.mp4"

# Frame ramp: frame n is one flat colour, red = 8n, green = 255 - 8n, blue = 128, so a
# decoded pixel tells which frame it came from. 30 frames at 30 fps, 64x48. The decoder's
# tests read it.
ffmpeg -f lavfi -i "color=black:size=64x48:rate=30:duration=1,format=rgb24,geq=r='8*N':g='255-8*N':b='128'" \
    $enc -tune stillimage -g 10 -qp 0 "$out/ramp.mp4"

# The Brisko brochure's film: the CS550 rolls in on a cream studio floor under an amber
# sweep, and its name follows. 3 s at 30 fps.
x="min(T*120,70)"
bodyBox="between(X-($x),40,170)*between(Y,92,160)"
cab="between(X-($x),120,170)*between(Y,62,96)"
wheels="($(inside "($x)+72" 166 20 20)+$(inside "($x)+146" 166 20 20))"
sweep="lt(abs(X-T*160+40),18)"
ffmpeg -f lavfi -i "color=black:size=320x240:rate=30:duration=3,format=rgb24" -vf \
    "geq=r='if($wheels,27,if($cab,27,if($bodyBox,242,if($sweep,250,if(gt(Y,186),226,247)))))':\
g='if($wheels,38,if($cab,38,if($bodyBox,184,if($sweep,226,if(gt(Y,186),220,243)))))':\
b='if($wheels,64,if($cab,64,if($bodyBox,75,if($sweep,170,if(gt(Y,186),208,236)))))',\
drawtext=fontfile=$bold:fontsize=30:fontcolor=0x1B2640:alpha='clip(t-1.6,0,1)':x=24:y=18:text='CS550'" \
    $enc "$out/brisko.mp4"

# Green screen: a presenter on pure key green, swaying a little as people do when they talk,
# one hand raised to the product. 4 s at 30 fps.
sway="8*sin(T*2.2)"
head=$(inside "160+$sway" 78 26 31)
hair="$(inside "160+$sway" 68 29 27)*lt(Y,62+0.02*pow(X-160-($sway),2))"
neck="between(X-($sway),150,170)*between(Y,100,124)"
torso=$(inside "160+$sway*0.6" 226 70 104)
hand=$(inside "232+$sway*0.6-6*sin(T*4)" "132-6*cos(T*4)" 12 13)
arm="between(X-(205+$sway*0.6),0,26)*between(Y,140,200)"
ffmpeg -f lavfi -i "color=black:size=320x240:rate=30:duration=4,format=rgb24" -vf \
    "geq=r='if($hair,40,if($head+$neck+$hand,224,if($torso+$arm,27,0)))':\
g='if($hair,32,if($head+$neck+$hand,172,if($torso+$arm,38,255)))':\
b='if($hair,30,if($head+$neck+$hand,130,if($torso+$arm,64,51)))'" \
    $enc "$out/greenscreen.mp4"
