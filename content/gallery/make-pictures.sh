#!/bin/sh
# Makes the Our Services picture carousel's sample pictures (0.jpg to 3.jpg, 640x400)
# with ffmpeg, one piece of the studio's work per service: a poster that comes alive, a
# brochure with a film in it, packaging shown in 3D, a presenter keyed into print. Leaves
# captions.txt (line n captions picture n) as it is. Run from anywhere; the files land
# next to this script.
set -eu
cd "$(dirname "$0")"
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
ff() { ffmpeg -v error -y "$@"; }
inside() { echo "lte(pow((X-$1)/$3,2)+pow((Y-$2)/$4,2),1)"; }
box() { echo "between(X,$1,$3)*between(Y,$2,$4)"; }
# picture N "label" R G B [drawtext...]: the channels' expressions, then the label's tag
picture() {
    n=$1 label=$2 r=$3 g=$4 b=$5 extra=$6
    ff -f lavfi -i "color=c=black:size=640x400,format=rgb24" -vf \
        "geq=r='$r':g='$g':b='$b'$extra,\
drawbox=x=0:y=344:w=640:h=56:color=0x1B2640@0.9:t=fill,\
drawbox=x=24:y=366:w=12:h=12:color=0xF2B84B:t=fill,\
drawtext=fontfile=$bold:fontsize=26:fontcolor=0xF7F3EC:x=50:y=358:text='$label'" \
        -frames:v 1 -q:v 3 "$n.jpg"
}

# 0: a poster on the studio wall and a phone in front of it showing it alive.
poster=$(box 70 40 290 330)
sun=$(inside 180 140 62 62)
moon=$(inside 226 182 38 38)
phone="$(box 392 36 572 334)*(1-$(box 404 56 560 312))"
screen=$(box 404 56 560 312)
ring="between(hypot(X-482,Y-170),46,54)"
picture 0 "Print targets" \
    "if($phone,247,if($ring*$screen,242,if($screen,27+20*Y/400,if($sun*$poster,242,if($moon*$poster,217,if($poster,247,22+12*Y/400))))))" \
    "if($phone,243,if($ring*$screen,184,if($screen,38+24*Y/400,if($sun*$poster,184,if($moon*$poster,96,if($poster,243,30+16*Y/400))))))" \
    "if($phone,236,if($ring*$screen,75,if($screen,64+30*Y/400,if($sun*$poster,75,if($moon*$poster,76,if($poster,236,52+22*Y/400))))))" \
    ",drawtext=fontfile=$bold:fontsize=34:fontcolor=0x1B2640:x=92:y=236:text='OPEN',drawtext=fontfile=$bold:fontsize=34:fontcolor=0x1B2640:x=92:y=274:text='STUDIO',drawtext=fontfile=$book:fontsize=15:fontcolor=0x5A5F6B:x=94:y=312:text='Friday, 7 pm',drawtext=fontfile=$bold:fontsize=24:fontcolor=0xF2B84B:x=458:y=158:text='AR'"

# 1: an open brochure with a film playing on its right-hand page.
left=$(box 64 44 318 320)
right=$(box 322 44 576 320)
film=$(box 346 84 552 230)
play="gte(X,430)*lte(X,476)*lte(abs(Y-157),(476-X)*0.6)"
lines="$(box 88 200 290 206)+$(box 88 218 270 224)+$(box 88 236 284 242)+$(box 88 254 240 260)+$(box 346 252 530 258)+$(box 346 270 500 276)"
picture 1 "Video overlays" \
    "if($play*$film,242,if($film,34+40*(X-346)/206,if($lines,150,if($(box 88 70 294 176),27,if($left+$right,250,226)))))" \
    "if($play*$film,184,if($film,60+50*(Y-84)/146,if($lines,154,if($(box 88 70 294 176),38,if($left+$right,248,220)))))" \
    "if($play*$film,75,if($film,92+30*(X-346)/206,if($lines,162,if($(box 88 70 294 176),64,if($left+$right,244,208)))))" \
    ",drawtext=fontfile=$bold:fontsize=30:fontcolor=0xF2B84B:x=104:y=100:text='New',drawtext=fontfile=$bold:fontsize=30:fontcolor=0xF7F3EC:x=104:y=136:text='season'"

# 2: a product box turned on the table, its faces lit from the left.
top="lte(abs(X-320)/120+abs(Y-150)/60,1)"
leftFace="between(X,200,320)*gte(Y,150+0.5*(X-200))*lte(Y,280+0.5*(X-200))"
rightFace="between(X,320,440)*gte(Y,210-0.5*(X-320))*lte(Y,340-0.5*(X-320))"
band="(between(Y-0.5*(X-200),204,228)*$leftFace+between(Y+0.5*(X-320),264,288)*$rightFace)"
shadow=$(inside 330 336 170 26)
picture 2 "3D showcases" \
    "if($band,27,if($top,252,if($leftFace,242,if($rightFace,196,if($shadow,150,190+30*Y/400)))))" \
    "if($band,38,if($top,214,if($leftFace,184,if($rightFace,140,if($shadow,168,214+20*Y/400)))))" \
    "if($band,64,if($top,130,if($leftFace,75,if($rightFace,50,if($shadow,170,210+20*Y/400)))))" \
    ""

# 3: a presenter half on the studio's green, half already keyed into a printed page.
head=$(inside 320 130 44 52)
body=$(inside 320 372 124 150)
neck=$(box 300 170 340 230)
hair="$(inside 320 112 50 48)*lt(Y,100+0.012*pow(X-320,2))"
page="gt(X,320)"
text="$page*($(box 360 60 600 66)+$(box 360 80 560 86)+$(box 360 100 590 106)+$(box 360 280 600 286)+$(box 360 300 540 306))"
picture 3 "Green-screen shoots" \
    "if($hair,40,if($head+$neck,224,if($body,217,if($text,150,if($page,250,40)))))" \
    "if($hair,32,if($head+$neck,172,if($body,96,if($text,154,if($page,247,168)))))" \
    "if($hair,30,if($head+$neck,130,if($body,76,if($text,162,if($page,240,84)))))" \
    ",drawbox=x=318:y=0:w=4:h=344:color=0xF2B84B:t=fill"
