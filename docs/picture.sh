#!/usr/bin/env bash
# Makes the README's picture: the operator window, as the program opens it
# with the simulated transceiver at QT_SCALE_FACTOR=2, with its controls
# named around it, and the link monitor beside it.
#   bash docs/picture.sh build/ci/src/app/zarrikon docs/operator-window-labelled.png
# Needs Xvfb, openbox, xdotool, x11-utils and ImageMagick (scripts/deps.sh).
# The places of the controls are the operator window's layout, in twips
# (src/panel/OperatorPanel.cpp): a change there needs one here.
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: bash docs/picture.sh ZARRIKON OUT.png" >&2
  exit 2
fi
program=$(realpath "$1")
out=$2
# Debian's ImageMagick 6 under its own name, so that no other "convert"
# on the PATH is taken for it.
magick=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  sleep 0.05
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
export XDG_CONFIG_HOME=$work/config
QT_SCALE_FACTOR=2 "$program" >"$work/program.log" 2>&1 &
pids+=($!)
operator=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZARRIKON v' | head -n1)
monitor=$(timeout 60 xdotool search --sync --onlyvisible --name 'link monitor' | head -n1)
# Let the first ticks and the monitor's counts come in.
sleep 3
import -window root "$work/screen.png"

# The frame of a window: its client area and the window manager's borders.
frame() {
  local id=$1 x y w h extents l r t b
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$id" | awk '/Height:/ {print $2}')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r l r t b <<<"$extents"
  echo "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t)) $l $t"
}
read -r operator_geometry left top <<<"$(frame "$operator")"
read -r monitor_geometry _ _ <<<"$(frame "$monitor")"
"$magick" "$work/screen.png" -crop "$operator_geometry" +repage "$work/operator.png"
"$magick" "$work/screen.png" -crop "$monitor_geometry" +repage "$work/monitor.png"

# Margins for the names, in pixels, and where the client area starts in
# the labelled picture.
margin_left=440 margin_right=430 margin_top=90 margin_bottom=110
ox=$((margin_left + left))
oy=$((margin_top + top))
width=$(identify -format '%w' "$work/operator.png")
height=$(identify -format '%h' "$work/operator.png")
canvas_width=$((width + margin_left + margin_right))
canvas_height=$((height + margin_top + margin_bottom))

# One name: TEXT SIDE (l, r, t, b) X Y (the point on the control, twips),
# the name's place along its margin (twips: y for l and r, x for t and b)
# and, on t and b, its row counted outward from the window.
draw=()
labels=()
name() {
  local text=$1 side=$2 px=$(($3 * 2 / 15 + ox)) py=$(($4 * 2 / 15 + oy)) along=$5 row=${6:-0}
  local tx ty
  case $side in
    l) tx=$((margin_left - 14)) ty=$((along * 2 / 15 + oy)) ;;
    r) tx=$((margin_left + width + 14)) ty=$((along * 2 / 15 + oy)) ;;
    t) tx=$((along * 2 / 15 + ox)) ty=$((margin_top - 16 - 30 * row)) ;;
    b) tx=$((along * 2 / 15 + ox)) ty=$((margin_top + height + 22 + 30 * row)) ;;
  esac
  draw+=(-stroke '#c0392b' -strokewidth 2 -draw "line $tx,$ty $px,$py"
    -fill '#c0392b' -stroke none -draw "circle $px,$py $((px + 4)),$py")
  labels+=("$side|$tx|$ty|$text")
}
# Top: the band buttons and <SWAP>.
name 'band buttons: 80, 40, 30, 20, 17 m' t 790 215 -900
name '<SWAP>: exchange the two frequencies' t 2047 370 2047
# Left: the transmit side.
name 'transmit field (X): the wheel tunes it' l 15 500 330
name 'mode: RTTY (in force, highlighted)' l 860 1207 900
name 'transmit presets: band edges, middle, QRP' l 130 1500 1400
name 'XU, XD: step the transmitter' l 1085 1747 1747
name 'keypad: 0-9 and .' l 1440 2107 2107
name 'X=R: copy receive to transmit' l 125 2647 2647
name 'calibration list' l 125 3007 3007
name 'status line: band, mode, receive/transmit' l 125 3337 3337
# Right: the receive side and the entry.
name 'receive field (R): the wheel tunes it' r 4080 500 330
name 'entry field: the frequency typed, kHz' r 2535 860 640
name 'mode: CW' r 3135 1207 960
name 'receive presets: CHU, W1AW, QRP, WWV' r 4090 1500 1400
name 'RU, RD: step the receiver' r 3010 1747 1747
name 'R=X: copy transmit to receive' r 4090 2647 2647
name 'Beacons (17 and 20 m)' r 4090 3007 3007
name 'tuning step box' r 4075 3337 3337
# Bottom: the commands the keypad feeds.
name 'X: entry to transmitter' b 1567 2770 600 0
name 'X,R: entry to both' b 2047 3130 1700 1
name 'R: entry to receiver' b 2527 2770 2900 0

args=(-size "${canvas_width}x${canvas_height}" xc:white "$work/operator.png"
  -geometry "+${margin_left}+${margin_top}" -composite -font DejaVu-Sans -pointsize 17)
# Lines and dots first, then the names over them.
args+=("${draw[@]}")
for label in "${labels[@]}"; do
  IFS='|' read -r side tx ty text <<<"$label"
  case $side in
    l) args+=(-fill black -stroke none -gravity NorthEast
         -annotate "+$((canvas_width - tx + 4))+$((ty - 10))" "$text") ;;
    r) args+=(-fill black -stroke none -gravity NorthWest -annotate "+$((tx + 4))+$((ty - 10))" "$text") ;;
    t) args+=(-fill black -stroke none -gravity NorthWest -annotate "+$((tx - 8))+$((ty - 24))" "$text") ;;
    b) args+=(-fill black -stroke none -gravity NorthWest -annotate "+$((tx - 8))+$((ty + 4))" "$text") ;;
  esac
done
args+=(-gravity NorthWest "$work/operator-labelled.png")
"$magick" "${args[@]}"

# The monitor beside it at 60 %, named above, so that the picture stays
# narrow enough to read on a web page.
"$magick" "$work/monitor.png" -resize 60% "$work/monitor-small.png"
monitor_width=$(identify -format '%w' "$work/monitor-small.png")
monitor_height=$(identify -format '%h' "$work/monitor-small.png")
"$magick" -size "${monitor_width}x$((monitor_height + 70))" \
  xc:white "$work/monitor-small.png" -geometry "+0+70" -composite \
  -font DejaVu-Sans -pointsize 17 -fill black \
  -annotate "+0+22" 'link monitor:' -annotate "+0+48" 'what the radio was sent' \
  "$work/monitor-labelled.png"
"$magick" "$work/operator-labelled.png" -trim +repage "$work/operator-trimmed.png"
"$magick" "$work/operator-trimmed.png" -size 30x1 xc:white "$work/monitor-labelled.png" \
  -background white -gravity North +append -bordercolor white -border 12 -strip -colors 256 \
  "PNG8:$out"
echo "wrote $out"
