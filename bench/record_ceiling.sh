#!/usr/bin/env bash
# bench/record_ceiling.sh OUTDIR [lumorix options]: the recorder and the
# encoder's ceiling as two whole commands, for timing side by side (in turn,
# A B A B, the ratio taken pair by pair; /usr/bin/time -v gives the peak memory).
#
# Makes OUTDIR/sound.wav, the run's sound as the card plays it for the
# recording (lumorix_raw_frames --wav, 48 kHz for an .mp4), and prints two lines:
#   A  lumorix --record OUTDIR/ours.mp4 OPTIONS
#   B  sh -c '...': lumorix_raw_frames OPTIONS (the recorder's own pictures, raw)
#      into the ffmpeg command line with the recorder's encoder settings, and the
#      WAV at the recorder's gain in its channels, to OUTDIR/ceiling.mp4
# OPTIONS: the run (--dir, --keys, --start-at, --end-at) and --record-size,
# --fps, --record-quality, --loudness. BUILD (default build/release) is the
# build to use.
#
#   bench/record_ceiling.sh /tmp/c --dir build/release/content/show --keys Enter --record-quality fast
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build/release}
if (($# < 1)); then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
out=$1
shift
mkdir -p "$out"
lumorix=$build/src/host/lumorix
raw=$build/bench/lumorix_raw_frames
# The sound of the run, as the recorder hears it.
"$raw" --wav "$out/sound.wav" "$@" >/dev/null 2>&1 || true
# One shell word, in single quotes.
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
a="$(quote "$lumorix") --record $(quote "$out/ours.mp4")"
for w in "$@"; do a+=" $(quote "$w")"; done
b=$("$raw" --ceiling-command "$out/sound.wav" "$out/ceiling.mp4" "$@")
echo "$a"
echo "sh -c $(quote "$b")"
