#!/usr/bin/env python3
"""Fills the history table of a Skiff database with COUNT finished uploads in
one transaction, the way the store writes them (the record as JSON text, with
its fileId, timestamp and kind of status beside it). Mostly "success"; every
25th failed, every 40th cancelled; timestamps one to five minutes apart going
back from an hour ago, every 10th equal to the one before it.
Skiff must not have the file open.

Usage: bench/transfer_history.py DATABASE COUNT
"""
import json
import os
import sqlite3
import sys
import time


def records(count, newest):
    timestamp = newest
    for n in range(count):
        if n % 10 != 9:
            timestamp -= 60 + (n * 7919) % 240
        if n % 25 == 0:
            status, kind = {"error": {"message": "Connection reset by peer", "code": "UPLOAD_ERROR"}}, "error"
        elif n % 40 == 0:
            status, kind = "cancelled", "cancelled"
        else:
            status, kind = "success", "success"
        file_id = f"bench-{n:06d}"
        key = f"history/{n // 1000:03d}/file-{n:06d}.bin"
        record = {"fileId": file_id, "filename": key, "url": f"https://bench.r2.cloudflarestorage.com/{key}",
                  "status": status, "timestamp": timestamp}
        yield file_id, timestamp, kind, json.dumps(record, separators=(",", ":"))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: transfer_history.py DATABASE COUNT")
    path, count = sys.argv[1], int(sys.argv[2])
    if not os.path.isfile(path):
        sys.exit(f"no database at {path}: start Skiff once on this home first")
    db = sqlite3.connect(path)
    try:
        with db:
            db.executemany("INSERT OR REPLACE INTO history (fileId, timestamp, status, record) VALUES (?, ?, ?, ?)",
                           records(count, int(time.time()) - 3600))
        print(db.execute("SELECT count(*) FROM history").fetchone()[0])
    finally:
        db.close()


if __name__ == "__main__":
    main()
