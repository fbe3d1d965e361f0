#!/bin/sh
# Makes the six sample news pictures under content/news (1.jpg ... 6.jpg) from generated
# sources with a headline drawn on them, so that nothing is downloaded. Run from
# anywhere; needs the ffmpeg command and the DejaVu fonts.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/content/news"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$out"

# picture N COLOURS HEADLINE: a soft three-colour wash, a dark band and the headline.
picture() {
    ffmpeg -loglevel error -y -f lavfi \
        -i "gradients=size=960x540:duration=1:rate=1:seed=$1:nb_colors=3:c0=$2:c1=$3:c2=$4" \
        -vf "drawbox=x=0:y=ih-150:w=iw:h=150:color=black@0.45:t=fill,drawtext=fontfile=$font:text='$5':fontcolor=white:fontsize=54:x=48:y=h-108,drawtext=fontfile=$font:text='VELMORA NEWS':fontcolor=white@0.8:fontsize=26:x=48:y=40" \
        -frames:v 1 -q:v 3 "$out/$1.jpg"
}

picture 1 0x1b3a5c 0x2f7f9f 0xf2b544 "Gallery in your pocket"
picture 2 0x3b1f4f 0xb0446b 0xf08a5d "Velmora Studio app"
picture 3 0x12423a 0x3d8c6e 0xd8e6a0 "Coasters that come alive"
picture 4 0x2a2a2a 0x7a5c3a 0xe0c08a "Quellon brochure relaunch"
picture 5 0x0e2a47 0x4a6fa5 0xc6d8f0 "Meet our new studio"
picture 6 0x4a1a1a 0xc0392b 0xf5d76e "Design Week shortlist"
