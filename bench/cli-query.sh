#!/usr/bin/env bash
# Times `vorndb query FILE "SELECT * FROM t" --json` against `sqlite3 -json FILE "SELECT * FROM t"`
# on a table of ROWS rows: median wall time and peak memory of RUNS runs each, and their ratios.
#   bench/cli-query.sh [build-folder] [rows] [runs]      (defaults: build/dev 1000000 5)
# A measurement, never a pass/fail check. With VORNDB_BENCH_ROWS set, also appends its row for bench/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
rows=${2:-1000000}
runs=${3:-5}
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
for _ in $(seq "$runs"); do
    measure "$vorndb" query "$db" "$sql" --json >>"$work/vorndb"
    measure sqlite3 -json "$db" "$sql" >>"$work/sqlite3"
done

v_time=$(cut -d' ' -f1 "$work/vorndb" | median); s_time=$(cut -d' ' -f1 "$work/sqlite3" | median)
v_mem=$(cut -d' ' -f2 "$work/vorndb" | median); s_mem=$(cut -d' ' -f2 "$work/sqlite3" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "n/a"), a / b }'; }

echo "cores: $(nproc)   rows: $rows   runs: $runs (medians)"
printf '%-10s %12s %14s\n' tool "wall (s)" "peak (MiB)"
printf '%-10s %12s %14.1f\n' vorndb "$v_time" "$(awk -v k="$v_mem" 'BEGIN { print k / 1024 }')"
printf '%-10s %12s %14.1f\n' sqlite3 "$s_time" "$(awk -v k="$s_mem" 'BEGIN { print k / 1024 }')"
echo "vorndb / sqlite3: wall $(ratio "$v_time" "$s_time")x, peak memory $(ratio "$v_mem" "$s_mem")x"
# A row for bench/run's table (see bench/BenchSupport.h).
if [ -n "${VORNDB_BENCH_ROWS:-}" ]; then
    printf '%s\t%s s\t%s s\t%s\t%s\t%s\n' "vorndb query --json, $rows rows (sqlite3 -json)" "$v_time" "$s_time" \
        "$(ratio "$v_time" "$s_time")" "${v_mem%.*}" "${s_mem%.*}" >>"$VORNDB_BENCH_ROWS"
fi
