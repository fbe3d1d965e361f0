#!/bin/sh
# Makes the shipped content's generated files with the build-time tools: blender (3D
# models), ffmpeg (pictures, clips, videos, sounds), ImageMagick (prints) and rsvg-convert
# (drawings). The app and its tests need none of these tools: what they make is committed.
# The trigger pack comes last: it is made of the targets as the built app (build/) sees
# them. With no argument every kind is made; `tools/make-content.sh models menu` makes
# those kinds only.
#   models   content/models/*.glb, content/coaster/*.glb             (blender)
#   menu     content/menu/{shapes,carousel,pages,social}/*.png        (ffmpeg, rsvg-convert)
#   team     content/team/*.png                                       (ffmpeg)
#   gallery  content/gallery/*.jpg                                    (ffmpeg)
#   news     content/news/*.jpg                                       (ImageMagick)
#   ar       content/ar: the cards' clips, poster, flyer, chime       (ffmpeg)
#   coaster  content/coaster: the show's effect pictures and sounds   (ffmpeg)
#   videos   content/video/*.mp4 but the painting's                   (ffmpeg)
#   painting content/targets/OilPainting.jpg, content/video/painting.mp4 (ImageMagick, ffmpeg)
#   pack     content/VelmoraAR/TriggerPack.pdf                        (the built app, python3)
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
blend() { blender -b --factory-startup -noaudio -P "$1" >/dev/null; }
make_kind() {
    case $1 in
    models)
        blend "$root/content/models/make-models.py"
        blend "$root/content/coaster/make-meshes.py"
        ;;
    menu)
        sh "$root/content/menu/shapes/make-shapes.sh"
        sh "$root/content/menu/carousel/make-pictures.sh"
        sh "$root/content/menu/pages/make-pictures.sh"
        sh "$root/content/menu/social/make-pictures.sh"
        ;;
    team) sh "$root/content/team/make-pictures.sh" ;;
    gallery) sh "$root/content/gallery/make-pictures.sh" ;;
    news) sh "$root/tools/make-news.sh" ;;
    ar) sh "$root/content/ar/make-assets.sh" ;;
    coaster) sh "$root/content/coaster/make-effects.sh" ;;
    videos) sh "$root/tools/make-videos.sh" ;;
    painting) sh "$root/tools/make-painting.sh" ;;
    pack) python3 "$root/content/VelmoraAR/make-trigger-pack.py" ;;
    *)
        echo "unknown kind: $1" >&2
        exit 2
        ;;
    esac
}
[ $# -gt 0 ] || set -- models menu team gallery ar coaster videos painting news pack
for kind in "$@"; do
    echo "making $kind"
    make_kind "$kind"
done
