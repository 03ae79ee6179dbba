#!/bin/sh
# The example hosts: make_movie writes a movie with sound, convert converts it, and a failure
# prints the library's text and exits with 1. ffmpeg and sox check what was written.
set -eu
make_movie=$1
convert=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$make_movie" "$dir/movie.avi" 1 >/dev/null
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$dir/movie.avi")
[ "$frames" = 25 ] || { echo "example_hosts: movie.avi has $frames frames" >&2; exit 1; }

"$convert" "$dir/movie.avi" "$dir/tone.wav" >/dev/null 2>&1
samples=$(soxi -s "$dir/tone.wav")
[ "$samples" = 22050 ] || { echo "example_hosts: tone.wav has $samples sample frames" >&2; exit 1; }
"$convert" "$dir/movie.avi" "$dir/frame00.png" >/dev/null 2>&1
[ "$(identify -format '%wx%h' "$dir/frame24.png")" = 320x240 ] || { echo "example_hosts: frame24.png" >&2; exit 1; }

if "$convert" "$dir/movie.avi" "$dir/out.unknown" 2>"$dir/error.txt"; then
    echo "example_hosts: an unknown output succeeded" >&2
    exit 1
fi
grep -q "Invalid output file." "$dir/error.txt" || { cat "$dir/error.txt" >&2; exit 1; }
