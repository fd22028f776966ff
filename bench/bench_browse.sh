#!/usr/bin/env bash
# Quillvane bench: how fast the main window lists one folder level of a big catalog.
#
# Usage: bench/bench_browse.sh CACHE_DIR [BUILD_DIR]
#
# Makes (once, kept in CACHE_DIR) a catalog of 10,000,000 lines, about 800 MB, shaped like a
# scanned Windows disk: "C:\..." paths, depth first, CR LF line ends, with one folder of 100,000
# files and one chain of 10 folders (C:\Deep\Level 2\...\Level 10\, a target.txt at its end, for
# opening a hit's folder from the results window). Then, with the file in the page cache, it times side by side, in alternating runs:
#   - `wc -l` on the file (the floor: one pass over the bytes);
#   - the folder-level fill of the disk's top level (`qvcat ls`, every line passes the prefix
#     test and has its level counted) and of a folder two levels down;
# and prints the medians and the ratio fill / wc -l (the target is at most 2).
# Finally it times how long the 100,000-entry level takes to appear, sorted, in the main
# window's list (bench_list_fill under the offscreen platform; the target is under 1 s).
# BUILD_DIR defaults to build/bench, configured and built here as RelWithDebInfo.
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${1:?usage: bench_browse.sh CACHE_DIR [BUILD_DIR]}"
build="$(realpath -m "${2:-$src/build/bench}")"
runs="${RUNS:-7}"
lines_wanted=10000000
mkdir -p "$cache"
catalog="$cache/BENCH(c).qvl"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target qvcat bench_list_fill bench_open_folder >/dev/null
qvcat="$build/cli/qvcat"

# The catalog: deterministic (fixed seed), so every run measures the same bytes.
if [[ ! -f "$catalog" ]] || [[ $(wc -l <"$catalog") -ne $lines_wanted ]] ||
  ! grep -q -m 1 -F 'C:\Deep\Level 2\' "$catalog"; then
  echo "making $catalog ..." >&2
  LC_ALL=C awk -v want="$lines_wanted" -v bulk=100000 '
    BEGIN {
      srand(20240611); ORS = "\r\n"
      split("Program Files|Windows|Users|Documents and Settings|Games|Projects|Music|Photos|Backup|Temp", top, "|")
      split("System32|Drivers|Fonts|Help|Media|Resources|Setup|Data|Cache|Config|Logs|Plugins|Themes|Locale|Samples|Archive|Old|New|Shared|Common", subname, "|")
      split("readme|setup|install|report|invoice|letter|photo|track|notes|budget|draft|image|config|index|module|driver|library|manual|sample|backup", stem, "|")
      split(".txt|.doc|.dll|.exe|.jpg|.mp3|.ini|.htm|.sys|.dat|.xls|.zip|.bmp|.log|.cab", ext, "|")
      n = 0
      # One folder of `bulk` files, the level the list-fill timing opens.
      print "C:\\Bulk\\"; n++
      for (i = 0; i < bulk; i++) { printf "C:\\Bulk\\Entry%06d %s%s\r\n", (i * 7919) % bulk, stem[i % 20 + 1], ext[i % 15 + 1]; n++ }
      # Ten folders deep, a few files beside each next folder, target.txt in the last one.
      deep = "C:\\Deep\\"; print deep; n++
      for (l = 2; l <= 10; l++) {
        for (i = 0; i < 5; i++) { print deep "file" l "_" i ".txt"; n++ }
        deep = deep "Level " l "\\"; print deep; n++
      }
      for (i = 0; i < 30; i++) { print deep "file" i ".dat"; n++ }
      print deep "target.txt"; n++
      t = 0
      while (n < want) {
        t++
        dir = "C:\\" top[(t - 1) % 10 + 1] " " t "\\"
        print dir; n++
        walk(dir, 1)
      }
      exit
    }
    function walk(dir, depth,    folders, files, i, name, child) {
      files = int(rand() * 30) + 3
      for (i = 0; i < files && n < want; i++) {
        name = stem[int(rand() * 20) + 1] "_" sprintf("%07d", int(rand() * 10000000)) ext[int(rand() * 15) + 1]
        print dir name; n++
      }
      if (depth >= 7) return
      folders = int(rand() * (depth < 3 ? 8 : 4))
      for (i = 0; i < folders && n < want; i++) {
        child = dir subname[int(rand() * 20) + 1] " " i "\\"
        print child; n++
        walk(child, depth + 1)
      }
    }' >"$catalog.tmp"
  mv "$catalog.tmp" "$catalog"
fi
bytes=$(stat -c %s "$catalog")
echo "catalog: $catalog, $(wc -l <"$catalog") lines, $bytes bytes" >&2

cd "$cache"
name="$(basename "$catalog")"
cat "$catalog" >/dev/null # into the page cache
deep_a="Program Files 1\\"
deep_b="$("$qvcat" ls "$name" "$deep_a" | grep '\\$' | head -n 1)"

now() { local t=$EPOCHREALTIME; echo "${t/[.,]/}"; } # microseconds
time_us() { local s e; s=$(now); "$@" >/dev/null; e=$(now); echo $((e - s)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

declare -a wc_t top_t deep_t
for ((i = 0; i < runs; i++)); do
  wc_t+=("$(time_us wc -l "$name")")
  top_t+=("$(time_us "$qvcat" ls "$name")")
  deep_t+=("$(time_us "$qvcat" ls "$name" "$deep_a" "$deep_b")")
done
wc_m=$(printf '%s\n' "${wc_t[@]}" | median)
top_m=$(printf '%s\n' "${top_t[@]}" | median)
deep_m=$(printf '%s\n' "${deep_t[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'runs: %d (alternating), medians in ms\n' "$runs"
printf '  wc -l                      %8.1f\n' "$(awk -v v="$wc_m" 'BEGIN { print v / 1000 }')"
printf '  fill, top level            %8.1f   ratio %s\n' "$(awk -v v="$top_m" 'BEGIN { print v / 1000 }')" "$(ratio "$top_m" "$wc_m")"
printf '  fill, %-20s %8.1f   ratio %s\n' "level 3" "$(awk -v v="$deep_m" 'BEGIN { print v / 1000 }')" "$(ratio "$deep_m" "$wc_m")"

# The 100,000-entry level shown in the main window's list.
QT_QPA_PLATFORM=offscreen "$build/bench/bench_list_fill" "$name" 'Bulk\'

# A hit ten folders down opened from the results window, beside the fill of that level by
# `qvcat ls` times the depth: the walk must take no longer than one folder level per step.
deep_path='C:\Deep' deep_args=('Deep\')
for l in 2 3 4 5 6 7 8 9 10; do deep_path+="\\Level $l" deep_args+=("Level $l\\"); done
declare -a open_t ls10_t
for ((i = 0; i < runs; i++)); do
  open_t+=("$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_open_folder" "$name" "$deep_path" target.txt |
    sed -n 's/.* opened in \([0-9]*\) ms.*/\1/p')")
  ls10_t+=("$(time_us "$qvcat" ls "$name" "${deep_args[@]}")")
done
open_m=$(printf '%s\n' "${open_t[@]}" | median)
ls10_m=$(printf '%s\n' "${ls10_t[@]}" | median)
printf '  hit 10 levels down opened  %8.1f   folder level x 10 = %.1f ms, ratio %s\n' "$open_m" \
  "$(awk -v v="$ls10_m" 'BEGIN { print v * 10 / 1000 }')" "$(ratio "$((open_m * 1000))" "$((ls10_m * 10))")"
