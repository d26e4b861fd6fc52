#!/usr/bin/env bash
# Opens zarrikon on Xvfb screens under a window manager (openbox) and checks
# with the X server's own figures (the client window and the frame extents
# the window manager sets) where the operator window and the link monitor
# went: the monitor's frame, title bar included, wholly on the screen; the
# two side by side or one above the other, not overlapping, wherever the
# screen has room for both; elsewhere the monitor clear of the operator
# window's title bar and frequency fields. Screens: 1280 x 1024 at scale
# factors 1, 1.25, 1.5, 1.75 and 2; 1920 x 1080 at 1 and 2; 1280 x 1024 with
# "Xft.dpi: 192" in the X resources and no scale factor, which Qt follows;
# and -qwindowgeometry, whose place the program must keep. Exits 77
# (skipped) when Xvfb, openbox or the X tools are missing.
#
# Usage: placement.sh ZARRIKON
set -euo pipefail
program=${1:?usage: placement.sh ZARRIKON}
for tool in Xvfb openbox xwininfo xprop xrdb; do
  command -v "$tool" >/dev/null || { echo "placement.sh: $tool not found, skipped"; exit 77; }
done

# A loaded machine (a first start also builds the font cache) can take long
# to show a window: every wait polls, for up to a minute.
deadline_seconds=60

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
stop() {
  for pid in "$@"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop "$app_pid" "$wm_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# Polls `command...` until it succeeds; false after the deadline.
poll() {
  local end=$((SECONDS + deadline_seconds))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# Starts Xvfb with a screen of $1 x $2 and openbox on it; DISPLAY set.
start_screen() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  poll test -s "$work/display" || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=:$(head -n 1 "$work/display")
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  poll wm_ready || { echo "openbox did not start"; return 1; }
}

stop_screen() {
  stop "$wm_pid" "$xvfb_pid"
  wm_pid=
  xvfb_pid=
}

# The frame of a window by its title: "x y width height", title bar and
# borders included; then the client's "x y width height" and the top extent.
frame_of() {
  local id info x y w h extents l r t b
  id=$(xwininfo -root -tree | awk -v name="\"$1\":" 'index($0, name) { print $1; exit }')
  [[ -n $id ]] || return 1
  info=$(xwininfo -id "$id")
  x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
  w=$(awk '/Width:/ { print $2 }' <<<"$info")
  h=$(awk '/Height:/ { print $2 }' <<<"$info")
  grep -q 'Map State: IsViewable' <<<"$info" || return 1
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [[ -n $extents ]] || return 1
  IFS=, read -r l r t b <<<"$extents"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) "$x" "$y" "$w" "$h" "$t"
}

overlaps() { # x1 y1 w1 h1 x2 y2 w2 h2
  (($1 < $5 + $7 && $5 < $1 + $3 && $2 < $6 + $8 && $6 < $2 + $4))
}

# Checks the two frames now; the reason on stdout when they are wrong.
# $1: the operator window's frame must stay at "x y" (empty: may move).
check() {
  local monitor panel mx my mw mh px py pw ph cx cy cw ch top unit field
  monitor=$(frame_of "ZARRIKON link monitor") || { echo "no monitor window"; return 1; }
  panel=$(frame_of "$title") || { echo "no operator window"; return 1; }
  read -r mx my mw mh _ <<<"$monitor"
  read -r px py pw ph cx cy cw ch top <<<"$panel"
  shown="operator window frame ${pw}x${ph}+${px}+${py}, monitor frame ${mw}x${mh}+${mx}+${my}"
  if ((mx < 0 || my < 0 || mx + mw > width || my + mh > height)); then
    echo "the monitor is not wholly on the screen"
    return 1
  fi
  if [[ -n $1 && "$px $py" != "$1" ]]; then
    echo "the operator window moved from $1"
    return 1
  fi
  local side_by_side=$((pw + mw <= width && (ph > mh ? ph : mh) <= height))
  local stacked=$((ph + mh <= height && (pw > mw ? pw : mw) <= width))
  if [[ -z $1 ]] && ((side_by_side || stacked)); then
    if overlaps "$mx" "$my" "$mw" "$mh" "$px" "$py" "$pw" "$ph"; then
      echo "the monitor covers the operator window although both fit on the screen"
      return 1
    fi
    if ((px < 0 || py < 0 || px + pw > width || py + ph > height)); then
      echo "the operator window is not wholly on the screen"
      return 1
    fi
    return 0
  fi
  # Where they cannot both fit: never over the title bar, nor over the
  # frequency fields. The operator window is 280 units wide; the fields lie
  # at these units of its client area (transmit, receive, entry).
  if overlaps "$mx" "$my" "$mw" "$mh" "$px" "$py" "$pw" "$top"; then
    echo "the monitor covers the operator window's title bar"
    return 1
  fi
  for field in "0 24 65 19" "208 24 65 19" "104 48 65 19"; do
    read -r fx fy fw fh <<<"$field"
    if overlaps "$mx" "$my" "$mw" "$mh" $((cx + fx * cw / 280)) $((cy + fy * cw / 280)) \
      $((fw * cw / 280)) $((fh * cw / 280)); then
      echo "the monitor covers a frequency field"
      return 1
    fi
  done
}

# Runs the program on the current screen with `env...` and its arguments
# after "--"; the verdict and the frames as the X server has them.
status=0
run_case() {
  local name=$1 keep=$2
  shift 2
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS QT_QPA_PLATFORM=xcb "${env[@]}" "$program" "$@" \
    >"$work/out" 2>&1 &
  app_pid=$!
  local why=
  # Right, and still right a moment later: a correction after the first
  # showing may come; a wrong place is waited out for the whole minute.
  settled() {
    why=$(check "$keep") || return 1
    sleep 1
    why=$(check "$keep")
  }
  shown=
  if poll settled; then
    check "$keep" >/dev/null || true
    echo "$name: $shown"
  else
    echo "$name: FAILED: $why${shown:+ ($shown)}"
    sed 's/^/  program: /' "$work/out"
    status=1
  fi
  stop "$app_pid"
  app_pid=
}

title="ZARRIKON v0.76 by wembrin"
width=1280
height=1024
start_screen $width $height
for scale in 1 1.25 1.5 1.75 2; do
  run_case "${width}x${height} scale $scale" "" QT_SCALE_FACTOR=$scale --
done
# A place the user gave stays the operator window's.
run_case "${width}x${height} scale 2 -qwindowgeometry +200+100" "400 200" QT_SCALE_FACTOR=2 -- \
  -qwindowgeometry +200+100
title="Rig two"
run_case "${width}x${height} --qwindowtitle" "" -- --qwindowtitle "$title"
title="ZARRIKON v0.76 by wembrin"
stop_screen

width=1920
height=1080
start_screen $width $height
for scale in 1 2; do
  run_case "${width}x${height} scale $scale" "" QT_SCALE_FACTOR=$scale --
done
stop_screen

width=1280
height=1024
start_screen $width $height
echo "Xft.dpi: 192" | xrdb -merge
run_case "${width}x${height} Xft.dpi 192" "" --
stop_screen
exit $status
