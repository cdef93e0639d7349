#!/usr/bin/env bash
# bench/window_close.sh [RUNS]: how long lumorix takes to end when its window
# is closed, under Xvfb with the openbox window manager. Each way of closing
# (the window manager's close, here its Alt+F4; Alt+Q; SIGTERM) on the setup
# screen and during the show, RUNS times each (default 10): the time from the
# close to the process's end, its exit status and the lines it left on the
# terminal. BUILD (default build/release) is the build to use; SHOW (default
# that build's content/show) the show.
#
#   bench/window_close.sh 10
set -euo pipefail
script=$(readlink -f "${BASH_SOURCE[0]}")
root=$(cd "$(dirname "$script")/.." && pwd)
build=${BUILD:-$root/build/release}
runs=${1:-10}
for tool in xvfb-run openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "window_close.sh: $tool is not installed" >&2; exit 2; }
done
if [[ -z "${LUMORIX_CLOSE_INSIDE:-}" ]]; then
  # An X server and a window manager of its own, in a folder removed at the
  # end (run, not exec'd: an exec would drop the trap that removes it).
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  status=0
  env LUMORIX_CLOSE_INSIDE=1 BUILD="$build" HOME="$work/home" SDL_AUDIODRIVER=dummy \
    xvfb-run -a -n $((200 + $$ % 5000)) -f "$work/.Xauthority" -s '-screen 0 1280x1024x24 -nolisten tcp' \
    "$script" "$runs" || status=$?
  exit $status
fi
lumorix=$build/src/host/lumorix
show=${SHOW:-$build/content/show}
cp -r "$show" show
# Ready once its start-up command runs: a window mapped before that may never
# be, and SDL waits for it without end.
openbox --startup "touch '$PWD/wm-ready'" >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null' EXIT
until [[ -e wm-ready ]]; do sleep 0.05; done

now() { date +%s.%N; }
printf '%-8s %-8s %4s %9s %9s %9s %7s %6s\n' where how runs min median max status lines
for where in setup show; do
  keys=()
  [[ $where == show ]] && keys=(--keys Enter)
  for how in wm-close alt-q sigterm; do
    times=() statuses=() lines=()
    for ((i = 0; i < runs; i++)); do
      "$lumorix" --dir show "${keys[@]}" >out 2>err &
      pid=$!
      w=
      for ((j = 0; j < 200; j++)); do
        w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -n1 || true)
        [[ -n $w && $(xdotool getactivewindow 2>/dev/null) == "$w" ]] && break
        [[ -n $w ]] && xdotool windowactivate "$w" 2>/dev/null || true
        sleep 0.05
      done
      sleep 1.5  # the setup screen drawn, or the show under way
      t0=$(now)
      case $how in
        wm-close) xdotool key alt+F4 ;;
        alt-q) xdotool key alt+q ;;
        sigterm) kill -TERM $pid ;;
      esac
      status=0
      wait $pid || status=$?
      t1=$(now)
      times+=("$(echo "$t1 - $t0" | bc)")
      statuses+=("$status")
      lines+=("$(cat out err | wc -l)")
    done
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    min=$(echo "$sorted" | head -n1)
    max=$(echo "$sorted" | tail -n1)
    median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
    printf '%-8s %-8s %4d %8.3fs %8.3fs %8.3fs %7s %6s\n' "$where" "$how" "$runs" "$min" "$median" "$max" \
      "$(printf '%s\n' "${statuses[@]}" | sort -u | paste -sd, -)" "$(printf '%s\n' "${lines[@]}" | sort -u | paste -sd, -)"
  done
done
