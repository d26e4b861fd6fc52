#!/usr/bin/env bash
# Opens zarrikon on a 1280 x 1024 Xvfb screen under a window manager
# (openbox) at scale factors 1 and 2, and checks with the X server's own
# figures (the client window and the frame extents the window manager sets)
# that the link monitor's frame, title bar included, lies wholly on the
# screen, and beside the operator window wherever the screen has room for it
# there. Exits 77 (skipped) when Xvfb, openbox or the X tools are missing.
#
# Usage: placement.sh ZARRIKON
set -euo pipefail
program=${1:?usage: placement.sh ZARRIKON}
for tool in Xvfb openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "placement.sh: $tool not found, skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  for pid in $app_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

width=1280
height=1024
Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$work/display")
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

# The frame of a window by its title: "x y width height", title bar and
# borders included.
frame_of() {
  local id x y w h extents l r t b
  id=$(xwininfo -root -tree | awk -v name="\"$1\":" '$2 " " $3 " " $4 ~ name || index($0, name) { print $1; exit }')
  [[ -n $id ]] || return 1
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ { print $4 }')
  w=$(xwininfo -id "$id" | awk '/Width:/ { print $2 }')
  h=$(xwininfo -id "$id" | awk '/Height:/ { print $2 }')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [[ -n $extents ]] || return 1
  IFS=, read -r l r t b <<<"$extents"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}

status=0
for scale in 1 2; do
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$program" >/dev/null 2>&1 &
  app_pid=$!
  monitor=
  panel=
  for _ in $(seq 200); do
    monitor=$(frame_of "ZARRIKON link monitor" || true)
    panel=$(frame_of "ZARRIKON v0.76 by wembrin" || true)
    [[ -n $monitor && -n $panel ]] && break
    sleep 0.05
  done
  sleep 0.5  # a correction after the first showing, if any
  monitor=$(frame_of "ZARRIKON link monitor" || true)
  panel=$(frame_of "ZARRIKON v0.76 by wembrin" || true)
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  if [[ -z $monitor || -z $panel ]]; then
    echo "scale $scale: the two windows did not both appear"
    status=1
    continue
  fi
  read -r mx my mw mh <<<"$monitor"
  read -r px py pw ph <<<"$panel"
  echo "scale $scale: operator window frame ${pw}x${ph}+${px}+${py}, monitor frame ${mw}x${mh}+${mx}+${my}"
  if ((mx < 0 || my < 0 || mx + mw > width || my + mh > height)); then
    echo "scale $scale: the monitor is not wholly on the screen"
    status=1
  fi
  overlap=$((mx < px + pw && px < mx + mw && my < py + ph && py < my + mh))
  room=$((px + pw + mw <= width || px >= mw || py + ph + mh <= height || py >= mh))
  if ((overlap && room)); then
    echo "scale $scale: the monitor covers the operator window although there is room beside it"
    status=1
  fi
done
exit $status
