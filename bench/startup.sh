#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Start-up cost of num_comps beside other ways of printing 12 % 3. The
# program's whole cost is getting a process started and stopped, so this
# compares whole runs: instructions executed (callgrind, repeatable), median
# wall time (hyperfine, rounds in rotating order so that drift in the
# machine's load hits every command alike) and peak resident memory (GNU
# time). Every figure is also given as a ratio to num_comps, in a Markdown
# table on stdout and as a bar chart in bench/startup.svg.
#
# Needs valgrind and the "bench" tools of the prerequisites list.
# Usage: bench/startup.sh [rounds] [runs per round]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
runs=${2:-200}

for tool in valgrind $(awk '$4 == "bench" { print $1 }' prerequisites); do
  if ! command -v "$tool" >/dev/null; then
    echo "startup.sh: $tool is missing; prerequisites names its Debian package" >&2
    exit 1
  fi
done

# The default configuration, in a tree of its own so that whatever build/
# holds cannot skew the figures. The do-nothing program is the tests'
# yardstick: it shows how much of num_comps's cost is the C library's own
# start-up.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target num_comps do_nothing >/dev/null

# Each entry is a command line as a shell would read it; num_comps first,
# since every ratio is taken against it. Python is Debian's own interpreter:
# a version manager's shim on PATH would be a shell script timing itself.
cmds=(
  build-bench/num_comps
  build-bench/tests/do_nothing
  /bin/true
  'expr 12 % 3'
  "sh -c 'echo \$((12 % 3))'"
  "awk 'BEGIN{print 12 % 3}'"
  "/usr/bin/python3 -c 'print(12 % 3)'"
)
n=${#cmds[@]}
labels=()
for ((i = 0; i < n; i++)); do labels[i]="\`${cmds[i]}\`"; done
labels[1]="C++ program that does nothing, same build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# expr exits 1 when its result is 0, so no command's status is held
# against it here; what each one printed is checked instead, but for the
# two that print nothing.
for ((i = 0; i < n; i++)); do
  got=$(eval "${cmds[i]}" || true)
  if [ "$i" -ne 1 ] && [ "${cmds[i]}" != /bin/true ] && [ "$got" != 0 ]; then
    echo "startup.sh: '${cmds[i]}' printed '$got', not 0" >&2
    exit 1
  fi
  instr[i]=$({ eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null ${cmds[i]}" 2>&1 >/dev/null || true; } |
    sed -n 's/.*Collected : //p')
  for _ in 1 2 3 4 5 6 7 8 9 10 11; do
    eval "/usr/bin/time -f %M -o $tmp/rss.one ${cmds[i]}" >/dev/null || true
    cat "$tmp/rss.one"
  done | median >"$tmp/rss.$i"
done

for ((r = 0; r < rounds; r++)); do
  args=()
  for ((k = 0; k < n; k++)); do
    i=$(((k + r) % n))
    args+=(-n "c$i" "${cmds[i]}")
  done
  # -i: expr's status 1 is its answer, not a failure. Its warnings about
  # that and about outliers would only bury the table.
  if ! hyperfine -N -i --style none --warmup 20 --runs "$runs" \
    --export-csv "$tmp/round.csv" "${args[@]}" 2>"$tmp/hyperfine.err"; then
    cat "$tmp/hyperfine.err" >&2
    exit 1
  fi
  # command,mean,stddev,median,... in seconds
  awk -F, -v dir="$tmp" 'NR > 1 { sub(/^c/, "", $1); print $4 * 1e6 >> (dir "/wall." $1) }' "$tmp/round.csv"
done

when="$(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores"
echo "$when; wall: median of $rounds rounds x $runs runs"
echo
echo "| command | instructions | ratio | median wall (us) | ratio | peak RSS (KiB) | ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for ((i = 0; i < n; i++)); do
  wall[i]=$(median <"$tmp/wall.$i")
  rss[i]=$(cat "$tmp/rss.$i")
  awk -v c="${labels[i]}" -v a="${instr[i]}" -v a0="${instr[0]}" \
    -v w="${wall[i]}" -v w0="${wall[0]}" -v m="${rss[i]}" -v m0="${rss[0]}" \
    -v chart="$tmp/chart.tsv" \
    'BEGIN {
      printf "| %s | %d | %.2f | %.0f | %.2f | %d | %.2f |\n", c, a, a / a0, w, w / w0, m, m / m0
      gsub(/`/, "", c)
      printf "%s\t%f\t%f\t%f\n", c, a / a0, w / w0, m / m0 >> chart
    }'
done

# The ratios run from 1 to several hundred, hence the log scale.
gnuplot <<GNUPLOT
set terminal svg size 960,600 dynamic font "sans,13" background "white"
set output "bench/startup.svg"
set title "Cost of one run, as a multiple of num_comps's ($when)" noenhanced
set datafile separator "\t"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set logscale y
set yrange [0.5:*]
set ylabel "ratio to num_comps (log scale)" noenhanced
set grid ytics
set xtics rotate by 30 right noenhanced nomirror
set key top left
set bmargin 10
set lmargin 12
set rmargin 4
plot "$tmp/chart.tsv" using 2:xtic(1) title "instructions", \
     "" using 3 title "median wall time", \
     "" using 4 title "peak resident memory"
GNUPLOT
echo
echo "chart: bench/startup.svg"
