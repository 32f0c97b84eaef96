#!/bin/sh
# Times the textreel command converting the large frame file (case 3, the
# limits lifted, the page written to a file) against cat reading the same
# file three times, the floor of a three-pass conversion. Prints the least
# time of five runs of each (the machine's other work only ever adds time)
# and the ratio.
#
# usage: textreel_vs_cat.sh CONVERTER_BENCH TEXTREEL
set -eu

bench=$1
textreel=$2
runs=5
folder=$(mktemp -d "${TMPDIR:-/tmp}/textreel-vs-cat.XXXXXX")
trap 'rm -rf "$folder"' EXIT INT TERM
frames="$folder/frames.txt"
"$bench" --write-input 3 "$frames"
cat "$frames" > /dev/null  # into the page cache

now() { date +%s%N; }

# The least time of $runs runs of the command, in microseconds.
least() {
  times=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(now)
    "$@"
    end=$(now)
    times="$times $(((end - start) / 1000))"
    i=$((i + 1))
  done
  printf '%s\n' $times | sort -n | head -n 1
}

cat_three() { cat "$frames" "$frames" "$frames" > /dev/null; }
convert() { "$textreel" --quiet --unlimited "$@" "$frames" "$folder/page.htm"; }

floor=$(least cat_three)
delta=$(least convert --mode delta)
keyframe=$(least convert --mode keyframe)

size=$(wc -c < "$frames")
echo
echo "textreel on case 3 ($((size / 1000000)) MB, page to a file) against" \
     "cat reading it three times, least of $runs runs:"
printf '%-34s %9s %7s\n' "command" "ms" "ratio"
for row in "cat FILE FILE FILE:$floor" "textreel --mode delta:$delta" \
           "textreel --mode keyframe:$keyframe"; do
  name=${row%:*}
  micros=${row##*:}
  printf '%-34s %9s %7s\n' "$name" \
    "$(awk -v t="$micros" 'BEGIN { printf "%.1f", t / 1000 }')" \
    "$(awk -v t="$micros" -v f="$floor" 'BEGIN { printf "%.2f", t / f }')"
done
