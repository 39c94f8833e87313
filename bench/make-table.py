#!/usr/bin/env python3
"""Writes an SQLite file with one table t of N rows: integer, text, real, NULL and blob values; optionally
some small tables beside it, each with an index, so that listing the schema has something to list."""
import random
import sqlite3
import sys


def rows(count):
    rng = random.Random(20261213)
    words = ["alpha", "beta", "gamma", "delta", "path/to/file", 'say "hi"', "tab\there", "çağrı", "😀"]
    for i in range(1, count + 1):
        name = f"{rng.choice(words)} {i}"
        price = rng.random() * 1000 if i % 4 else float(i % 1000)  # every fourth a whole number
        note = None if i % 2 else f"note {rng.randrange(1_000_000)}"
        payload = rng.randbytes(8 + i % 33)  # some longer than the 16 bytes the grid shows
        yield (i, name, price, note, payload)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make-table.py FILE ROWS [SMALL TABLES]")
    path, count = sys.argv[1], int(sys.argv[2])
    small = int(sys.argv[3]) if len(sys.argv) == 4 else 0
    db = sqlite3.connect(path)
    db.execute("DROP TABLE IF EXISTS t")
    db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, price REAL, note TEXT, payload BLOB)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?, ?, ?)", rows(count))
    for n in range(1, small + 1):
        name = f"small_{n:02}"
        db.execute(f"DROP TABLE IF EXISTS {name}")
        db.execute(f"CREATE TABLE {name}(id INTEGER PRIMARY KEY, label TEXT NOT NULL, amount REAL)")
        db.execute(f"CREATE INDEX {name}_label ON {name}(label)")
        db.executemany(f"INSERT INTO {name} VALUES (?, ?, ?)", ((i, f"label {i}", i * 1.5) for i in range(1, 51)))
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
