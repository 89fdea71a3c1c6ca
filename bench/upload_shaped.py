#!/usr/bin/env python3
"""The upload benchmark on shaped links: Skiff's r2_upload against the AWS CLI
and rclone, each at its defaults and tuned to 16 requests at once, sending to the benchmark's S3 sink
through shaped_relay.py (a fixed delay each way, a cap per connection and in
total, a new connection's first bytes held for two round trips). Two profiles,
40 ms / 12.5 MB/s and 80 ms / 6.25 MB/s per connection, 60 MB/s in total; three
workloads, 1 x 512 MiB, 20 x 20 MiB, 500 x 64 KiB. First checks that one
`curl -T` through the relay reaches the cap per connection, so that the relay
is not the bottleneck. Prints the median wall time of each client and its
ratio to Skiff's (below 1: the peer is faster). No figure is judged here.

Usage: bench/upload_shaped.py [--build build] [--dir /tmp/skiff-bench-shaped] [--runs 3]
                              [--profile 0|1] [--only 0|1|2]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import upload

PROFILES = [("40 ms, 12.5 MB/s", 40, 12.5), ("80 ms, 6.25 MB/s", 80, 6.25)]
TOTAL_MBPS = 60.0
WORKLOADS = [("1 x 512 MiB", 1, 512 << 20), ("20 x 20 MiB", 20, 20 << 20), ("500 x 64 KiB", 500, 64 << 10)]
CLIENTS = ("skiff", "aws cli", "rclone", "aws 16", "rclone 16")
PEERS = CLIENTS[1:]


def start_relay(sink_port, rtt_ms, conn_mbps):
    relay = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "shaped_relay.py"), str(sink_port),
                              str(rtt_ms), str(conn_mbps), str(TOTAL_MBPS)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    return relay, f"http://127.0.0.1:{int(relay.stdout.readline())}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "skiff-bench-shaped"))
    parser.add_argument("--runs", type=int, default=3, help="runs per client, workload and profile; the median is shown")
    parser.add_argument("--profile", type=int, choices=range(len(PROFILES)), help="run one profile")
    parser.add_argument("--only", type=int, choices=range(len(WORKLOADS)), help="run one workload")
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    folders = upload.make_workloads(options.dir, WORKLOADS)
    sink = subprocess.Popen([os.path.join(build, "bench", "bench_upload_sink")], stdout=subprocess.PIPE)
    sink_port = int(sink.stdout.readline())
    scratch = tempfile.mkdtemp(prefix="skiff-bench-")
    try:
        probe = os.path.join(scratch, "probe.bin")
        with open(probe, "wb") as f:
            f.write(os.urandom(32 << 20))
        print(f"{'profile':<18}{'workload':<15}" + "".join(f"{c:>10}" for c in CLIENTS)
              + "".join(f"{'skiff/' + c:>17}" for c in PEERS) + f"{'of the cap':>11}")
        for p, (label, rtt, cap) in enumerate(PROFILES):
            if options.profile is not None and options.profile != p:
                continue
            relay, endpoint = start_relay(sink_port, rtt, cap)
            try:
                # Without "Expect:" curl would wait a second for a 100 Continue the sink never sends.
                curl = ["curl", "-sS", "-H", "Expect:", "-o", os.devnull, "-T", probe]
                wall = upload.run([*curl, f"{endpoint}/{upload.BUCKET}/probe.bin"], os.environ)[0]
                rate = (32 << 20) / wall / 1e6
                print(f"{label:<18}one curl -T of 32 MiB through the relay: {rate:.2f} MB/s = {rate / cap:.2f} x the cap")
                together = [subprocess.Popen([*curl, f"{endpoint}/{upload.BUCKET}/probe{n}.bin"]) for n in range(8)]
                start = time.monotonic()
                for process in together:
                    process.wait()
                rate = 8 * (32 << 20) / (time.monotonic() - start) / 1e6
                print(f"{label:<18}eight at once: {rate:.2f} MB/s = {rate / min(TOTAL_MBPS, 8 * cap):.2f} x the caps")
                for index, (name, count, size) in enumerate(WORKLOADS):
                    if options.only is not None and options.only != index:
                        continue
                    medians = {}
                    for client, command, env in upload.clients(build, endpoint, scratch, tuned=True):
                        if client not in CLIENTS:
                            continue
                        runs = [upload.run(command(folders[index], f"{client.replace(' ', '-')}-{p}-{index}-{n}"), env)[0]
                                for n in range(options.runs)]
                        medians[client] = statistics.median(runs)
                    skiff = medians["skiff"]
                    # The share of the relay's total cap Skiff's median reached.
                    share = count * size / skiff / 1e6 / TOTAL_MBPS
                    print(f"{label:<18}{name:<15}" + "".join(f"{medians[c]:>10.2f}" for c in CLIENTS)
                          + "".join(f"{skiff / medians[c]:>17.2f}" for c in PEERS) + f"{share:>10.0%}")
                    sys.stdout.flush()
            finally:
                relay.stdin.close()
                relay.wait()
        print("\nwall seconds, medians; ratios: Skiff's time divided by the peer's (below 1: Skiff is faster);"
              " of the cap: Skiff's bytes per second over the relay's 60 MB/s in total")
    finally:
        sink.kill()
        sink.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
