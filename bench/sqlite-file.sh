#!/usr/bin/env bash
# Builds an SQLite file of a ROWS-row table t and 20 small tables, then times on it a 100-row page at
# offset 500,000 through SQLiteSession against the sqlite3 library and shell, and `vorndb tables`
# against `sqlite3 FILE .tables` (vorndb_sqlite_file_bench). Medians of ROUNDS rounds.
#   bench/sqlite-file.sh [build-folder] [rows] [rounds]      (defaults: build/dev 1000000 21)
# A measurement, never a pass/fail check. With VORNDB_BENCH_ROWS set, also appends its rows for bench/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
rows=${2:-1000000}
rounds=${3:-21}
# The page starts at row 500,001.
[ "$rows" -ge 500100 ] || { echo "rows must be at least 500100" >&2; exit 2; }

if ! command -v sqlite3 >/dev/null 2>&1; then
    sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y sqlite3 >/dev/null
fi
for program in vorndb vorndb_sqlite_file_bench; do
    [ -x "$build/bin/$program" ] || { echo "no $program in $build/bin: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Building $rows rows and 20 small tables in $work/bench.db ..."
python3 "$root/bench/make-table.py" "$work/bench.db" "$rows" 20
"$build/bin/vorndb_sqlite_file_bench" "$work/bench.db" "$build/bin/vorndb" "$rounds"
