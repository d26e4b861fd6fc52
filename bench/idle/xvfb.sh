# Sourced by the idle benchmarks.
# start_xvfb DISPLAY LOG: a private Xvfb on DISPLAY, its output in LOG, waited
# for until it answers (up to 10 s); sets xvfb_pid and DISPLAY, and lets Qt
# pick the X server.
start_xvfb() {
  unset QT_QPA_PLATFORM
  export DISPLAY=$1
  Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp >"$2" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.05
  done
}
