#!/usr/bin/env bash
# Times `vorndb query FILE "SELECT * FROM t" --json` against `sqlite3 -json FILE "SELECT * FROM t"`
# on a table of ROWS rows, RUNS runs of each in turns (the side going first alternating): median wall time
# and peak memory of each, and the medians of the per-pair ratios of time and of peak.
#   bench/cli-query.sh [build-folder] [rows] [runs]      (defaults: build/dev 1000000 7)
# A measurement, never a pass/fail check. With VORNDB_BENCH_ROWS set, also appends its row for bench/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
rows=${2:-1000000}
runs=${3:-7}
vorndb=$build/bin/vorndb

install_missing() { # package, probe
    if ! command -v "$2" >/dev/null 2>&1; then
        local sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
        $sudo apt-get install -y "$1" >/dev/null
    fi
}
install_missing sqlite3 sqlite3
install_missing time /usr/bin/time
[ -x "$vorndb" ] || { echo "no vorndb at $vorndb: run scripts/build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/bench.db
echo "Building $rows rows in $db ..."
python3 "$root/bench/make-table.py" "$db" "$rows"
sql="SELECT * FROM t"

# One run: prints "<seconds> <peak KiB>"; the output itself goes to /dev/null.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
    cat "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure "$vorndb" query "$db" "$sql" --json >/dev/null # warm the page cache
: >"$work/vorndb" ; : >"$work/sqlite3"
for i in $(seq "$runs"); do
    if (( i % 2 )); then
        measure "$vorndb" query "$db" "$sql" --json >>"$work/vorndb"
        measure sqlite3 -json "$db" "$sql" >>"$work/sqlite3"
    else
        measure sqlite3 -json "$db" "$sql" >>"$work/sqlite3"
        measure "$vorndb" query "$db" "$sql" --json >>"$work/vorndb"
    fi
done

v_time=$(cut -d' ' -f1 "$work/vorndb" | median); s_time=$(cut -d' ' -f1 "$work/sqlite3" | median)
v_mem=$(cut -d' ' -f2 "$work/vorndb" | median); s_mem=$(cut -d' ' -f2 "$work/sqlite3" | median)
# Line i of one file is paired with line i of the other: the runs taken side by side.
pair_ratio() { # field
    paste -d' ' <(cut -d' ' -f"$1" "$work/vorndb") <(cut -d' ' -f"$1" "$work/sqlite3") |
        awk '$2 > 0 { printf "%.6f\n", $1 / $2 }' | median
}
time_ratio=$(pair_ratio 1); mem_ratio=$(pair_ratio 2)
shown() { awk -v r="$1" 'BEGIN { printf (r != "" ? "%.3f" : "n/a"), r }'; }
met=$(awk -v t="$time_ratio" -v m="$mem_ratio" 'BEGIN { print (t != "" && m != "" && t <= 0.35 && m <= 2) ? "yes" : "no" }')

echo "cores: $(nproc)   rows: $rows   runs: $runs in turns"
printf '%-10s %12s %14s\n' tool "wall (s)" "peak (MiB)"
printf '%-10s %12s %14.1f\n' vorndb "$v_time" "$(awk -v k="$v_mem" 'BEGIN { print k / 1024 }')"
printf '%-10s %12s %14.1f\n' sqlite3 "$s_time" "$(awk -v k="$s_mem" 'BEGIN { print k / 1024 }')"
echo "vorndb / sqlite3, medians of per-pair ratios: wall $(shown "$time_ratio")x, peak memory $(shown "$mem_ratio")x"
# A row for bench/run's table (see bench/BenchSupport.h).
if [ -n "${VORNDB_BENCH_ROWS:-}" ]; then
    printf '%s\t%s s\t%s s\t%s\t%s\t%s\t%s\t%s\n' "vorndb query --json, $rows rows (sqlite3 -json)" "$v_time" "$s_time" \
        "$(shown "$time_ratio")" "≤ 0.35, peak ≤ 2× ($(shown "$mem_ratio")×)" "$met" "${v_mem%.*}" "${s_mem%.*}" \
        >>"$VORNDB_BENCH_ROWS"
fi
