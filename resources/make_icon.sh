#!/bin/bash
# make_icon.sh: draws the program's pictures, kept in resources/:
#   glimmerfall.ico       the program's and the installer's icon: one mirrored katakana glyph, as
#                         the rain draws it, a pale green-white head with a green glow on black,
#                         drawn at each size Windows asks for (16 to 256 pixels) rather than scaled
#                         from one picture, so the small sizes stay sharp
#   installer_side.bmp    the installer's finish-page picture (164x314): a few streams of glyphs
# Needs ImageMagick and Debian's IPAGothic font (fonts-ipafont-gothic). Run once after changing a
# drawing; the results are kept in the repository.
set -euo pipefail

FONT=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
GLYPH=キ
HEAD='#e8ffe8'
GLOW='#00e040'
SIZES=(16 24 32 48 64 128 256)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT=$HERE/glimmerfall.ico
SIDE=$HERE/installer_side.bmp

[ -f "$FONT" ] || { echo "make_icon.sh: $FONT is missing (apt-get install fonts-ipafont-gothic)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

frames=()
for size in "${SIZES[@]}"; do
    # Drawn four times larger and reduced: even coverage at every size. Small sizes get a thicker
    # stroke so the glyph does not vanish into grey at 16 pixels.
    big=$((size * 4))
    point=$((big * 86 / 100))
    stroke=$(( size <= 32 ? big / 22 : big / 60 ))
    glow_sigma=$(( big / 28 > 1 ? big / 28 : 1 ))
    convert -size "${big}x${big}" xc:none -font "$FONT" -pointsize "$point" -gravity center \
        -fill "$GLOW" -stroke "$GLOW" -strokewidth $((stroke * 3)) -annotate +0+0 "$GLYPH" \
        -blur "0x$glow_sigma" -flop "$work/glow.png"
    convert -size "${big}x${big}" xc:none -font "$FONT" -pointsize "$point" -gravity center \
        -fill "$HEAD" -stroke "$HEAD" -strokewidth "$stroke" -annotate +0+0 "$GLYPH" \
        -flop "$work/head.png"
    convert -size "${big}x${big}" xc:black "$work/glow.png" -composite "$work/head.png" -composite \
        -filter Lanczos -resize "${size}x${size}" -alpha off -strip \
        -define png:exclude-chunks=date,time "PNG24:$work/$size.png"
    frames+=("$work/$size.png")
done
convert "${frames[@]}" -strip "$OUT"
echo "make_icon.sh: wrote $OUT (${SIZES[*]})"

# The side picture: seven streams, each a fading green trail under a pale head.
GLYPHS=(ア カ サ タ ナ ハ マ ヤ ラ ワ キ シ チ ニ ヒ ミ リ ク ス ツ ヌ フ ム ユ ル)
STARTS=(3 0 6 1 8 2 5)    # the row each stream's tail begins on
LENGTHS=(6 9 4 8 5 7 6)   # glyphs below the tail, the last one the head
draw=()
for column in "${!STARTS[@]}"; do
    x=$((5 + column * 22))
    length=${LENGTHS[$column]}
    for row in $(seq 0 "$length"); do
        y=$(( (STARTS[column] + row) * 24 - 16 ))
        glyph=${GLYPHS[$(( (column * 7 + row * 3) % ${#GLYPHS[@]} ))]}
        if [ "$row" -eq "$length" ]; then
            colour=$HEAD
        else
            colour="rgb(0,$(( 40 + 180 * row / length )),$(( 12 + 50 * row / length )))"
        fi
        draw+=(-fill "$colour" -annotate "+$x+$y" "$glyph")
    done
done
convert -size 164x314 xc:black -font "$FONT" -pointsize 20 -gravity NorthWest "${draw[@]}" \
    -flop -alpha off -type TrueColor "BMP3:$SIDE"
echo "make_icon.sh: wrote $SIDE"
