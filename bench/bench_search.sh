#!/usr/bin/env bash
# Quillvane bench: the search matcher side by side with `wc -l` and ripgrep, and the results
# window with a million rows.
#
# Usage: bench/bench_search.sh CACHE_DIR [BUILD_DIR]
#
# Makes (once, kept in CACHE_DIR) a catalog of 10,000,000 lines, about 760 MB, shaped like a
# scanned Windows disk (bench/gen_catalog.py: "C:\..." paths, depth first, CR LF, ZIP members,
# a few member lines longer than one 539-byte read), the same lines cut into 200 catalogs of
# 50,000 lines, and a catalog of the first 1,000,000 lines. With the files in the page cache
# it times with hyperfine, side by side in one run for each set of files and each query:
#   - `wc -l FILES` (the floor: one pass over the bytes);
#   - `qvcat search W1 W2 [W3]` (the fast matcher, the rows sorted and printed as the window
#     orders them);
#   - `rg -F -i W1 FILES | rg -F -i W2 [| rg -F -i W3]`, with ripgrep's own threads and with
#     one thread (-j1; the matcher is single-threaded by design);
#   - for the one big catalog also `qvcat search --line-by-line` (every line tested on its own).
# Queries: rare words (kestrel in about 1 line of 8,500) and common ones (windows in 1 line of
# 7, report in 1 of 18, txt in 1 of 8), two and three words; and common words that hit often
# together (system32 in 1 line of 18, dll in 1 of 13: 2% of all lines are hits, so building
# and sorting the 200,000 rows weighs in). It prints the medians and the
# ratios to `wc -l` (targets: qvcat at most 2, and not slower than the rg pipeline), by wall
# clock and by the CPU time of all processes (steadier on a busy machine).
# Last, an empty query over the 1,000,000 lines: through the core (qvcat --stats) and through
# the real results window (bench_results_window, offscreen): the sorted list must stand in
# under 3 s, with memory under 3 times the hit text.
# BUILD_DIR defaults to build/bench, configured and built here as RelWithDebInfo. Needs
# hyperfine, ripgrep and python3 (scripts/install-deps --bench installs them).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${1:?usage: bench_search.sh CACHE_DIR [BUILD_DIR]}"
build="${2:-$src/build/bench}"
runs="${RUNS:-5}"
lines_wanted=10000000
mkdir -p "$cache/one" "$cache/many" "$cache/million"
cache="$(cd "$cache" && pwd)"
big="$cache/one/BENCH(c).qvl"

for tool in hyperfine rg python3; do
  command -v "$tool" >/dev/null || { echo "bench_search.sh: $tool is missing" >&2; exit 2; }
done
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target qvcat bench_results_window >/dev/null
build="$(cd "$build" && pwd)"
qvcat="$build/cli/qvcat"

# The catalogs: deterministic (fixed seed), so every run measures the same bytes.
if [[ ! -f "$big" ]] || [[ $(wc -l <"$big") -ne $lines_wanted ]]; then
  echo "making $big ..." >&2
  python3 "$src/bench/gen_catalog.py" "$big.tmp" "$lines_wanted"
  mv "$big.tmp" "$big"
  rm -f "$cache/many/"*.qvl "$cache/million/"*.qvl
fi
if [[ $(ls "$cache/many" | wc -l) -ne 200 ]]; then
  rm -f "$cache/many/"*
  (cd "$cache/many" && split -l $((lines_wanted / 200)) -d -a 3 --additional-suffix='(c).qvl' \
    "$big" BENCH)
fi
if [[ ! -f "$cache/million/MILLION(c).qvl" ]]; then
  head -n 1000000 "$big" >"$cache/million/MILLION(c).qvl"
fi
echo "catalogs: $big ($(stat -c %s "$big") bytes), 200 in $cache/many, 1,000,000 lines in" \
  "$cache/million" >&2
cat "$big" "$cache/many/"*.qvl "$cache/million/"*.qvl >/dev/null # into the page cache

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
queries=("kestrel txt" "kestrel report txt" "windows report" "windows report txt" "system32 dll"
  "windows system32 dll")
kinds=("rare, 2 words" "rare, 3 words" "common, 2 words" "common, 3 words" "common, many hits"
  "common, many hits")

# One hyperfine run per set of files and query: all commands side by side, interleaved warmup.
bench_set() { # label, directory, files glob
  local label="$1" dir="$2" files="$3" q i
  for i in "${!queries[@]}"; do
    q="${queries[$i]}"
    local rg_all="rg -F -i ${q// / FILES | rg -F -i }" rg_one
    rg_all="${rg_all/FILES/$files}"
    rg_all="${rg_all//FILES/}"
    rg_one="${rg_all//rg -F -i/rg -j1 -F -i}"
    local cmds=("wc -l $files" "$qvcat search $q" "$rg_all" "$rg_one")
    [[ "$label" == "one catalog" ]] && cmds+=("$qvcat search --line-by-line $q")
    (cd "$dir" && hyperfine --style none -w 1 -r "$runs" -i --export-json \
      "$results/$label-$i.json" "${cmds[@]}" >/dev/null)
    echo "$label|${kinds[$i]}|$q|$(cd "$dir" && "$qvcat" search --count $q)" \
      >>"$results/index"
  done
}
echo "${#queries[@]}" >"$results/queries"
bench_set "one catalog" "$cache/one" "'BENCH(c).qvl'"
bench_set "200 catalogs" "$cache/many" "*.qvl"

python3 - "$results" <<'EOF'
import json, os, sys
results = sys.argv[1]
names = ["wc -l", "qvcat search", "rg | rg", "rg -j1 | rg -j1", "qvcat --line-by-line"]
per_set = int(open(os.path.join(results, "queries")).read())
print("wall: median ms (ratio to wc -l); cpu: mean user+system ms of all processes (ratio)")
for n, line in enumerate(open(os.path.join(results, "index"))):
    label, kind, query, caption = line.rstrip("\n").split("|")
    data = json.load(open(os.path.join(results, "%s-%d.json" % (label, n % per_set))))["results"]
    wall = [r["median"] * 1000 for r in data]
    cpu = [(r["user"] + r["system"]) * 1000 for r in data]
    print("%-12s %-17s %-22s %s" % (label, kind, query, caption))
    for name, w, c in zip(names, wall, cpu):
        print("    %-22s wall %8.1f (%5.2f)   cpu %8.1f (%5.2f)" % (name, w, w / wall[0], c, c / cpu[0]))
EOF

echo
echo "empty query over 1,000,000 lines, Hide Directories off (every line a hit):"
(cd "$cache/million" && "$qvcat" search --stats --count --dirs "" 2>&1 | sed 's/^/    core: /')
(cd "$cache/million" && QT_QPA_PLATFORM=offscreen "$build/bench/bench_results_window" --dirs 2>/dev/null |
  sed 's/^/    window: /')
