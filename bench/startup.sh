#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Start-up cost of num_comps beside other ways of printing 12 % 3. The
# program's whole cost is getting a process started and stopped, so this
# compares whole runs, each from exec to exit in an empty environment (the
# C library scans the environment at start-up): instructions executed
# (callgrind, repeatable), minor page faults (GNU time, the pages the run
# touched), the stripped size of the executable, and median wall time
# (hyperfine, rounds in rotating order so that drift in the machine's load
# hits every command alike; left out, saying so, where hyperfine is
# missing). Every figure but the size is also given as a ratio to
# num_comps's, in a Markdown table on stdout and as a bar chart in
# bench/startup.svg.
#
# Beside num_comps as the project builds it (a static PIE against musl)
# run the do-nothing program of the same build, which shows how much of
# the cost is the C library's own start-up and exit, and the same source
# linked as a static PIE against glibc, which shows what musl saves.
#
# Needs valgrind, a C++ compiler with glibc's static library (libc6-dev)
# and the "bench" tools of the prerequisites list.
# Usage: bench/startup.sh [rounds] [runs per round]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
runs=${2:-200}

for tool in valgrind strip /usr/bin/time gnuplot; do
  if ! command -v "$tool" >/dev/null; then
    echo "startup.sh: $tool is missing; prerequisites names its Debian package" >&2
    exit 1
  fi
done
have_hyperfine=$(command -v hyperfine || true)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The static build against musl, in a tree of its own so that no build of the
# user's can skew the figures.
cmake -S . -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DNUM_COMPS_STATIC=ON >/dev/null
cmake --build "$tmp/build" --target num_comps do_nothing >/dev/null
# The same source, with the project's own flags, linked as a static PIE
# against glibc: its dynamic build, with -static-pie given last on the
# link line (as a standard library, which CMake puts after everything),
# where it overrides the build's -pie.
cmake -S . -B "$tmp/glibc" -DCMAKE_BUILD_TYPE=Release -DNUM_COMPS_STATIC=OFF \
  -DCMAKE_CXX_STANDARD_LIBRARIES=-static-pie -DBUILD_TESTING=OFF >/dev/null
cmake --build "$tmp/glibc" --target num_comps >/dev/null

# Each entry is a command line as a shell would read it; num_comps first,
# since every ratio is taken against it. The commands are named by full
# path, since the empty environment has no PATH; Python is Debian's own
# interpreter, as a version manager's shim would be a shell script timing
# itself.
cmds=(
  "$tmp/build/num_comps"
  "$tmp/build/tests/do_nothing"
  "$tmp/glibc/num_comps"
  /bin/true
  "$(command -v expr) 12 % 3"
  "/bin/sh -c 'echo \$((12 % 3))'"
  "$(command -v awk) 'BEGIN{print 12 % 3}'"
  "/usr/bin/python3 -c 'print(12 % 3)'"
)
n=${#cmds[@]}
labels=(
  "num_comps, static PIE against musl"
  "C++ program that does nothing, same build"
  "num_comps, static PIE against glibc"
  "\`/bin/true\`"
)
# The others by their command line as typed, without the path.
for ((i = ${#labels[@]}; i < n; i++)); do
  first=${cmds[i]%% *}
  labels[i]="\`${first##*/}${cmds[i]#"$first"}\`"
done

median() { LC_ALL=C sort -g | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# expr exits 1 when its result is 0, so no command's status is held
# against it here; what each one printed is checked instead, but for the
# two that print nothing.
for ((i = 0; i < n; i++)); do
  got=$(eval "env -i ${cmds[i]}" || true)
  if [ "$i" -ne 1 ] && [ "${cmds[i]}" != /bin/true ] && [ "$got" != 0 ]; then
    echo "startup.sh: '${cmds[i]}' printed '$got', not 0" >&2
    exit 1
  fi
  instr[i]=$({ eval "env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null ${cmds[i]}" 2>&1 >/dev/null || true; } |
    LC_ALL=C sed -n 's/.*Collected : //p')
  # time counts its child alone: the command, from the fork to its exit.
  for _ in 1 2 3 4 5 6 7 8 9 10 11; do
    eval "env -i /usr/bin/time -f %R -o $tmp/faults.one ${cmds[i]}" >/dev/null || true
    cat "$tmp/faults.one"
  done | median >"$tmp/faults.$i"
  # The file that is executed, stripped; a dynamic one also loads its
  # shared libraries, which this leaves out.
  exe=$(eval "set -- ${cmds[i]}" && echo "$1")
  strip -o "$tmp/stripped" "$(readlink -f "$exe")"
  size[i]=$(stat -c %s "$tmp/stripped")
done

if [ -n "$have_hyperfine" ]; then
  for ((r = 0; r < rounds; r++)); do
    args=()
    for ((k = 0; k < n; k++)); do
      i=$(((k + r) % n))
      args+=(-n "c$i" "${cmds[i]}")
    done
    # -i: expr's status 1 is its answer, not a failure. Its warnings about
    # that and about outliers would only bury the table.
    if ! env -i "$have_hyperfine" -N -i --style none --warmup 20 --runs "$runs" \
      --export-csv "$tmp/round.csv" "${args[@]}" 2>"$tmp/hyperfine.err"; then
      cat "$tmp/hyperfine.err" >&2
      exit 1
    fi
    # command,mean,stddev,median,... in seconds
    LC_ALL=C awk -F, -v dir="$tmp" 'NR > 1 { sub(/^c/, "", $1); print $4 * 1e6 >> (dir "/wall." $1) }' "$tmp/round.csv"
  done
  wall_note="wall: median of $rounds rounds x $runs runs"
else
  wall_note="no wall time: hyperfine is missing"
  echo "startup.sh: hyperfine is missing, so wall time is left out" >&2
fi

when="$(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores"
echo "$when; $wall_note"
echo
echo "| command | instructions | ratio | minor faults | ratio | median wall (us) | ratio | stripped executable (bytes) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for ((i = 0; i < n; i++)); do
  wall[i]=$([ -n "$have_hyperfine" ] && median <"$tmp/wall.$i" || echo 0)
  faults[i]=$(cat "$tmp/faults.$i")
  LC_ALL=C awk -v c="${labels[i]}" -v a="${instr[i]}" -v a0="${instr[0]}" \
    -v w="${wall[i]}" -v w0="${wall[0]}" -v f="${faults[i]}" -v f0="${faults[0]}" \
    -v s="${size[i]}" -v chart="$tmp/chart.tsv" \
    'BEGIN {
      if (w0 > 0) wall = sprintf("%.0f | %.2f", w, w / w0); else wall = "- | -"
      printf "| %s | %d | %.2f | %d | %.2f | %s | %d |\n", c, a, a / a0, f, f / f0, wall, s
      gsub(/`/, "", c)
      printf "%s\t%f\t%f\t%s\n", c, a / a0, f / f0, (w0 > 0) ? w / w0 : "NaN" >> chart
    }'
done

# The ratios run from under 1 to several hundred, hence the log scale.
gnuplot <<GNUPLOT
set terminal svg size 960,640 dynamic font "sans,13" background "white"
set output "bench/startup.svg"
set title "Cost of one run, as a multiple of num_comps's ($when)" noenhanced
set datafile separator "\t"
set datafile missing "NaN"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set logscale y
set yrange [0.3:*]
set ylabel "ratio to num_comps on musl (log scale)" noenhanced
set grid ytics
set xtics rotate by 30 right noenhanced nomirror
set key top left
set bmargin 12
set lmargin 12
set rmargin 4
plot "$tmp/chart.tsv" using 2:xtic(1) title "instructions", \
     "" using 3 title "minor page faults", \
     "" using 4 title "median wall time"
GNUPLOT
echo
echo "chart: bench/startup.svg"
