#!/bin/sh
# Makes the six sample news pictures under content/news (1.jpg ... 6.jpg) from generated
# sources, so that nothing is downloaded: a soft three-colour wash per article with a few
# translucent shapes and the studio's mark. Run from anywhere; needs the ffmpeg command
# and the DejaVu fonts.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/content/news"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$out"

# picture N C0 C1 C2 X Y: the wash, a large square and a bar placed at X,Y, the mark.
picture() {
    ffmpeg -loglevel error -y -f lavfi \
        -i "gradients=size=960x540:duration=1:rate=1:seed=$1:nb_colors=3:c0=$2:c1=$3:c2=$4" \
        -vf "drawbox=x=$5:y=$6:w=260:h=260:color=white@0.16:t=fill,drawbox=x=$5+300:y=$6+180:w=360:h=40:color=white@0.28:t=fill,drawbox=x=$5+60:y=$6+60:w=140:h=140:color=white@0.22:t=8,drawtext=fontfile=$font:text='VELMORA NEWS':fontcolor=white@0.85:fontsize=26:x=44:y=h-66" \
        -frames:v 1 -q:v 3 "$out/$1.jpg"
}

picture 1 0x1b3a5c 0x2f7f9f 0xf2b544 120 90
picture 2 0x3b1f4f 0xb0446b 0xf08a5d 520 60
picture 3 0x12423a 0x3d8c6e 0xd8e6a0 200 180
picture 4 0x2a2a2a 0x7a5c3a 0xe0c08a 420 140
picture 5 0x0e2a47 0x4a6fa5 0xc6d8f0 80 40
picture 6 0x4a1a1a 0xc0392b 0xf5d76e 360 200
