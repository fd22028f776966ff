#!/usr/bin/env bash
# Quillvane bench: scanning a tree of 1,000,000 files into a catalog, side by side with find.
#
# Usage: bench/bench_scan.sh CACHE_DIR [BUILD_DIR]     (needs root: the tree is bind-mounted
#                                                       so that it is a drive of its own)
#
# Makes (once, kept in CACHE_DIR/tree) a tree of 1,000,000 empty files in a desktop-like shape,
# bind-mounts it, warms it, then times in alternating runs:
#   - `find MOUNT -xdev -printf '%p\n' > out` (the anchor)
#   - `qvcat scan MOUNT` writing the catalog into a temporary catalog directory
# and prints the medians, the ratio scan / find (target at most 0.75) and the scan's peak RSS
# (target under 64 MB). RUNS (default 5) sets the number of runs of each.
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${1:?usage: bench_scan.sh CACHE_DIR [BUILD_DIR]}"
build="${2:-$src/build/bench}"
runs="${RUNS:-5}"
files="${FILES:-1000000}"
[[ $(id -u) -eq 0 ]] || { echo "bench_scan.sh: needs root (bind mount)" >&2; exit 2; }
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target qvcat >/dev/null
qvcat="$build/cli/qvcat"

if [[ ! -f "$cache/tree.done" ]]; then
  echo "making $cache/tree ..." >&2
  rm -rf "$cache/tree"
  python3 "$src/bench/make_tree.py" "$cache/tree" "$files" >/dev/null
  touch "$cache/tree.done"
fi

work="$(mktemp -d)"
mnt="$work/disk"
mkdir -p "$mnt" "$work/catalogs" "$work/home"
mount --bind "$cache/tree" "$mnt"
cleanup() { umount "$mnt" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

find "$mnt" -xdev -printf '%p\n' >/dev/null   # warm the caches
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

find_times=() scan_times=()
for ((i = 0; i < runs; i++)); do
  find_times+=("$(seconds sh -c "find '$mnt' -xdev -printf '%p\n' > '$work/find.out'")")
  scan_times+=("$(cd "$work/catalogs" && seconds "$qvcat" scan "$mnt")")
done
rss=$(cd "$work/catalogs" && /usr/bin/time -f '%M' "$qvcat" scan "$mnt" 2>&1 >/dev/null | tail -1)
lines=$(cat "$work/catalogs"/*.qvl | wc -l)

fm=$(printf '%s\n' "${find_times[@]}" | median)
sm=$(printf '%s\n' "${scan_times[@]}" | median)
printf '%-40s %10s %10s %7s %12s\n' operation quillvane anchor ratio "peak RSS"
printf '%-40s %9.3fs %9.3fs %7.2f %9d kB\n' "scan $lines-line tree (find -xdev)" "$sm" "$fm" \
  "$(echo "$sm / $fm" | bc -l)" "$rss"
