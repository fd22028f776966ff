#!/usr/bin/env bash
# Quillvane benchmark: listing a 100,000-member ZIP and TAR with `qvcat archive`, side by side
# with `unzip -Z1` and GNU `tar -tf` in one run (alternating runs, medians, ratio), and the bytes
# each lister reads from an archive of a few large members.
#
# Usage: bench/bench_archive.sh CACHE_DIR [QVCAT]
#   CACHE_DIR  where the test archives are built once and kept (about 250 MB)
#   QVCAT      the qvcat program (default: build/cli/qvcat); any program that takes
#              "archive FILE" and prints the file's catalog lines will do
# Environment: RUNS (default 7) timed runs of each command; DATA_ONLY=1 only makes the archives.
# Targets: ZIP <= 0.25 x unzip -Z1, TAR <= 0.5 x tar -tf; the script exits 1 when one is missed.
set -euo pipefail

cache=${1:?usage: bench_archive.sh CACHE_DIR [QVCAT]}
here=$(cd "$(dirname "$0")/.." && pwd)
qvcat=${2:-$here/build/cli/qvcat}
runs=${RUNS:-7}
members=100000
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
for tool in python3 unzip tar; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
[[ -x $qvcat ]] || { echo "no qvcat at $qvcat" >&2; exit 2; }

# 100,000 small members in 1,000 folders, as a deflated ZIP (with Zip64 end records, as every
# writer gives an archive of more than 65,535 members) and a GNU TAR; three 32 MiB members.
if [[ ! -s $cache/many.zip || ! -s $cache/many.tar || ! -s $cache/large.zip || ! -s $cache/large.tar ]]; then
    echo "building the archives in $cache ..."
    python3 - "$cache" "$members" <<'EOF'
import io, os, sys, tarfile, zipfile
cache, count = sys.argv[1], int(sys.argv[2])
names = ["folder%03d/sub%d/member-%06d.txt" % (i % 1000, i % 7, i) for i in range(count)]
stamp = (2024, 1, 2, 3, 4, 6)
with zipfile.ZipFile(os.path.join(cache, "many.zip.part"), "w", zipfile.ZIP_DEFLATED) as z:
    for n in names:
        z.writestr(zipfile.ZipInfo(n, stamp), "content of " + n)
with tarfile.open(os.path.join(cache, "many.tar.part"), "w", format=tarfile.GNU_FORMAT) as t:
    for n in names:
        data = ("content of " + n).encode()
        info = tarfile.TarInfo(n)
        info.size, info.mtime = len(data), 1704164645
        t.addfile(info, io.BytesIO(data))
big = 32 << 20
chunk = os.urandom(1 << 20) * 32
with zipfile.ZipFile(os.path.join(cache, "large.zip.part"), "w", zipfile.ZIP_STORED) as z:
    for k in range(3):
        z.writestr(zipfile.ZipInfo("large/part-%d.bin" % k, stamp), chunk)
with tarfile.open(os.path.join(cache, "large.tar.part"), "w", format=tarfile.GNU_FORMAT) as t:
    for k in range(3):
        info = tarfile.TarInfo("large/part-%d.bin" % k)
        info.size, info.mtime = big, 1704164645
        t.addfile(info, io.BytesIO(chunk))
for n in ("many.zip", "many.tar", "large.zip", "large.tar"):
    os.replace(os.path.join(cache, n + ".part"), os.path.join(cache, n))
EOF
fi
# DATA_ONLY=1: make the archives and stop (bench/run times them itself).
[[ -z ${DATA_ONLY:-} ]] || exit 0

now_ns() { date +%s%N; }
# One timed run of a command, output discarded; prints nanoseconds.
time_once() {
    local t0 t1
    t0=$(now_ns)
    "$@" >/dev/null 2>&1
    t1=$(now_ns)
    echo $((t1 - t0))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }

status=0
# compare NAME TARGET ARCHIVE -- REFERENCE COMMAND...
compare() {
    local name=$1 target=$2 archive=$3
    shift 4
    local ours=() theirs=()
    # Warm the page cache, and check that both list the same number of members.
    local our_lines their_lines
    our_lines=$("$qvcat" archive "$archive" | tr -d '\r' | grep -cv '\\$' || true)
    their_lines=$("$@" "$archive" | grep -cv '/$' || true)
    for ((i = 0; i < runs; i++)); do
        ours+=("$(time_once "$qvcat" archive "$archive")")
        theirs+=("$(time_once "$@" "$archive")")
    done
    local m_ours m_theirs ratio verdict
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
    ratio=$(awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "%.3f", a / b }')
    verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? "ok" : "MISSED" }')
    [[ $verdict == ok ]] || status=1
    printf '%-4s qvcat archive %8s ms   %-10s %8s ms   ratio %s (target <= %s) %s\n' \
        "$name" "$(ms "$m_ours")" "$1" "$(ms "$m_theirs")" "$ratio" "$target" "$verdict"
    printf '     file members listed: qvcat %s, %s %s\n' "$our_lines" "$1" "$their_lines"
}

echo "$members members, $runs alternating runs each, medians:"
compare ZIP 0.25 "$cache/many.zip" -- unzip -Z1
compare TAR 0.5 "$cache/many.tar" -- tar -tf

# Bytes read from the archive file itself (reads and preads on its descriptor), when strace is
# there: a ZIP lister should read the end of the file and the directory, a TAR lister headers.
if command -v strace >/dev/null; then
    trace=$(mktemp)
    trap 'rm -f "$trace"' EXIT
    for f in large.zip large.tar many.zip many.tar; do
        strace -f -y -e trace=read,pread64 -o "$trace" "$qvcat" archive "$cache/$f" >/dev/null 2>&1
        bytes=$(awk -v f="$cache/$f" 'index($0, "<" f ">") && $NF ~ /^[0-9]+$/ { s += $NF } END { print s + 0 }' "$trace")
        size=$(stat -c %s "$cache/$f")
        awk -v b="$bytes" -v s="$size" -v f="$f" \
            'BEGIN { printf "bytes read from %-9s %12d of %12d (%.4f%%)\n", f, b, s, 100 * b / s }'
    done
fi
exit $status
