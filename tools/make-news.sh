#!/bin/sh
# Makes the six sample news pictures (content/news/1.jpg ... 6.jpg, 960x540) of the studio's
# own work, each matching its article: the painting hung in a gallery, trigger pack pages on
# a desk, coasters on a bar, the Quellon brochure, the jetty by the new studio on Canal
# Wharf, and the shortlisted painting under a spotlight. The prints are the shipped targets;
# the surfaces are photographs from Debian's wallpaper packages (content/news/SOURCES.md).
# Run from anywhere; needs ImageMagick.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/content/news"
targets="$root/content/targets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wood=/usr/share/backgrounds/mate/nature/Wood.jpg
jetty=/usr/share/wallpapers/BytheWater/contents/images/1920x1080.jpg
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# print PICTURE WIDTH ANGLE OUT [EDGE]: the picture WIDTH px wide with an EDGE-coloured cut
# edge (white paper by default), turned by ANGLE degrees, with a soft shadow, on a
# transparent ground.
print() {
    convert "$1" -resize "$2x" -bordercolor "${5:-white}" -border 2 -background none -rotate "$3" \
        \( +clone -background black -shadow 55x8+6+10 \) +swap -background none -layers merge +repage "$4"
}
# surface PHOTO OUT: the photograph filling 960x540
surface() { convert "$1" -resize 960x540^ -gravity center -extent 960x540 "$2"; }
save() { convert "$1" -strip -quality 78 "$2"; }

# 1: the painting hung in a gallery, a phone's frame around part of it
convert -size 960x540 gradient:'#d9d2c5-#b8ae9e' "$work/wall.png"
print "$targets/OilPainting.jpg" 520 0 "$work/p.png"
convert "$work/wall.png" "$work/p.png" -gravity center -geometry +0-20 -composite \
    -fill none -stroke '#101828' -strokewidth 10 -draw "roundrectangle 560,150 760,520 26,26" \
    -fill '#f1eadb' -stroke none -draw "rectangle 300,470 420,500" "$work/1.png"
save "$work/1.png" "$out/1.jpg"

# 2: trigger pack pages on a desk
surface "$wood" "$work/desk.png"
print "$targets/Brochure_Brisko.jpg" 250 -8 "$work/a.png"
print "$targets/Card_Torvin.jpg" 150 6 "$work/b.png"
print "$targets/Coaster.jpg" 200 -3 "$work/c.png"
print "$targets/OilPainting.jpg" 300 4 "$work/d.png"
convert "$work/desk.png" "$work/a.png" -geometry +60+40 -composite "$work/d.png" -geometry +560+60 -composite \
    "$work/b.png" -geometry +360+250 -composite "$work/c.png" -geometry +640+300 -composite "$work/2.png"
save "$work/2.png" "$out/2.jpg"

# 3: coasters on a bar
surface "$jetty" "$work/bar.png"
convert "$targets/Coaster.jpg" -resize 260x260 \( +clone -threshold 101% -fill white -draw "circle 130,130 130,2" \) \
    -alpha off -compose copy_opacity -composite "$work/round.png"
print "$work/round.png" 260 12 "$work/e.png" none
print "$work/round.png" 200 -20 "$work/f.png" none
convert "$work/bar.png" -crop 960x400+0+140 -resize 960x540! "$work/e.png" -geometry +200+200 -composite \
    "$work/f.png" -geometry +560+260 -composite "$work/3.png"
save "$work/3.png" "$out/3.jpg"

# 4: the Quellon brochure on a desk
print "$targets/Brochure_Quellon.jpg" 300 -6 "$work/g.png"
print "$targets/Brochure_Vantor.jpg" 260 9 "$work/h.png"
convert "$work/desk.png" "$work/h.png" -geometry +520+20 -composite "$work/g.png" -geometry +180+10 -composite \
    "$work/4.png"
save "$work/4.png" "$out/4.jpg"

# 5: the jetty by the new studio
surface "$jetty" "$work/5.png"
save "$work/5.png" "$out/5.jpg"

# 6: the painting under a spotlight, with the shortlist's rosette
convert -size 960x540 radial-gradient:'#4a4038-#141012' "$work/dark.png"
print "$targets/OilPainting.jpg" 560 0 "$work/q.png"
convert "$work/dark.png" "$work/q.png" -gravity center -geometry +0+0 -composite -gravity northwest \
    -fill '#f2b84b' -draw "circle 810,110 810,50" -fill '#101828' -font "$font" -pointsize 20 \
    -annotate +758+92 'SHORT' -annotate +765+116 'LIST' "$work/6.png"
save "$work/6.png" "$out/6.jpg"
