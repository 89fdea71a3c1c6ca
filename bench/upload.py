#!/usr/bin/env python3
"""Upload benchmark: Skiff's r2_upload against the AWS CLI, rclone and s3cmd,
all sending to the same minimal S3 sink on loopback (bench_upload_sink), on
three workloads: one 1 GiB file, 20 files of 20 MiB, 2,000 files of 64 KiB.
Prints per workload and client the wall time, MB/s (10^6 bytes), CPU seconds
per GB (user + system), peak memory, and each figure's ratio to Skiff's; and
what one plain `curl -T` of the 1 GiB file takes, the single-stream limit.
Every client runs with its default settings. No figure is judged here. With
--before, an earlier build of Skiff runs too, as the client "before", to
compare a change in the same go.

Usage: bench/upload.py [--build build] [--dir /tmp/skiff-bench-upload] [--runs 1] [--only WORKLOAD]
                      [--before OTHER_BUILD]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORKLOADS = [("1 x 1 GiB", 1, 1 << 30), ("20 x 20 MiB", 20, 20 << 20), ("2000 x 64 KiB", 2000, 64 << 10)]
BUCKET = "bench"


def make_workloads(root, workloads=WORKLOADS):
    block = memoryview(os.urandom(64 << 20))
    folders = []
    for index, (name, count, size) in enumerate(workloads):
        folder = os.path.join(root, f"w{index}")
        folders.append(folder)
        marker = os.path.join(folder, ".complete")
        if os.path.exists(marker):
            continue
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for n in range(count):
            with open(os.path.join(folder, f"file-{n:05d}.bin"), "wb") as f:
                left, offset = size, n * 4099
                while left:
                    piece = block[offset % len(block):][:left]
                    f.write(piece)
                    left -= len(piece)
                    offset += len(piece)
        open(marker, "w").close()
    return folders


def run(command, env):
    """Wall seconds, CPU seconds and peak resident KiB of one client, measured by
    GNU time (rusage taken here would count this script's memory copied at fork)."""
    with tempfile.NamedTemporaryFile("r") as figures, tempfile.TemporaryFile("w+") as errors:
        start = time.monotonic()
        status = subprocess.call(["/usr/bin/time", "-f", "%U %S %M", "-o", figures.name, *command], env=env,
                                 stdout=subprocess.DEVNULL, stderr=errors)
        wall = time.monotonic() - start
        if status != 0:
            errors.seek(0)
            raise RuntimeError(f"{command[0]} failed ({status}): {errors.read()[-2000:]}")
        user, system, peak = figures.read().split()[-3:]
    return wall, float(user) + float(system), int(peak)


def clients(build, endpoint, scratch, tuned=False):
    """Each client at its defaults; with `tuned`, also the AWS CLI and rclone set to
    16 requests at once (16 files, and 16 parts of one file)."""
    host = endpoint.removeprefix("http://")
    s3cfg = os.path.join(scratch, "s3cfg")
    with open(s3cfg, "w") as f:
        f.write(f"[default]\naccess_key = bench\nsecret_key = bench\nhost_base = {host}\nhost_bucket = {host}\n"
                "use_https = False\nsignature_v2 = False\nbucket_location = us-east-1\n")
    base = {k: v for k, v in os.environ.items() if not k.startswith(("AWS_", "RCLONE_"))}
    aws_env = {**base, "AWS_ACCESS_KEY_ID": "bench", "AWS_SECRET_ACCESS_KEY": "bench", "AWS_DEFAULT_REGION": "us-east-1",
               "AWS_CONFIG_FILE": os.devnull, "AWS_SHARED_CREDENTIALS_FILE": os.devnull, "AWS_EC2_METADATA_DISABLED": "true"}
    rclone_env = {**base, "RCLONE_CONFIG": os.devnull, "RCLONE_CONFIG_SINK_TYPE": "s3", "RCLONE_CONFIG_SINK_PROVIDER": "Other",
                  "RCLONE_CONFIG_SINK_ENDPOINT": endpoint, "RCLONE_CONFIG_SINK_ACCESS_KEY_ID": "bench",
                  "RCLONE_CONFIG_SINK_SECRET_ACCESS_KEY": "bench", "RCLONE_CONFIG_SINK_REGION": "us-east-1"}
    aws16_config = os.path.join(scratch, "aws16-config")
    with open(aws16_config, "w") as f:
        f.write("[default]\ns3 =\n  max_concurrent_requests = 16\n")
    aws = lambda src, prefix: ["aws", "--endpoint-url", endpoint, "s3", "cp", "--recursive", "--quiet",
                               "--exclude", ".complete", src, f"s3://{BUCKET}/{prefix}/"]
    rclone = lambda src, prefix: ["rclone", "copy", "--no-check-dest", "--exclude", ".complete", src,
                                  f"sink:{BUCKET}/{prefix}"]
    peers16 = [
        ("aws 16", aws, {**aws_env, "AWS_CONFIG_FILE": aws16_config}),
        ("rclone 16", lambda src, prefix: [*rclone(src, prefix), "--transfers", "16", "--s3-upload-concurrency", "16"],
         rclone_env),
    ]
    return [
        ("skiff", lambda src, prefix: [os.path.join(build, "bench", "bench_upload"), src, BUCKET, prefix],
         {**base, "AWS_ENDPOINT_URL_S3": endpoint}),
        ("aws cli", aws, aws_env),
        ("rclone", rclone, rclone_env),
        ("s3cmd", lambda src, prefix: ["s3cmd", "-c", s3cfg, "--no-progress", "--exclude", ".complete", "put",
                                       "--recursive", src + "/", f"s3://{BUCKET}/{prefix}/"], base),
    ] + (peers16 if tuned else [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "skiff-bench-upload"))
    parser.add_argument("--runs", type=int, default=1, help="runs per client and workload; the median is shown")
    parser.add_argument("--only", type=int, choices=range(len(WORKLOADS)), help="run one workload (0, 1 or 2)")
    parser.add_argument("--before", help="the build folder of an earlier Skiff, run in the same go as the client \"before\"")
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    folders = make_workloads(options.dir)
    sink = subprocess.Popen([os.path.join(build, "bench", "bench_upload_sink")], stdout=subprocess.PIPE)
    endpoint = f"http://127.0.0.1:{int(sink.stdout.readline())}"
    scratch = tempfile.mkdtemp(prefix="skiff-bench-")
    try:
        big = os.path.join(folders[0], "file-00000.bin")
        subprocess.run(["cat", big], stdout=subprocess.DEVNULL, check=True)  # into the page cache
        curl = [run(["curl", "-sS", "-o", os.devnull, "-T", big, f"{endpoint}/{BUCKET}/curl.bin"], os.environ)
                for _ in range(options.runs)]
        wall = statistics.median(r[0] for r in curl)
        print(f"single-stream limit: curl -T of 1 GiB {wall:.2f} s = {(1 << 30) / wall / 1e6:.0f} MB/s\n")

        print(f"{'workload':<15}{'client':<9}{'wall s':>8}{'MB/s':>8}{'CPU s/GB':>10}{'peak MiB':>10}"
              f"{'wall x':>8}{'CPU x':>7}{'mem x':>7}")
        for index, (name, count, size) in enumerate(WORKLOADS):
            if options.only is not None and options.only != index:
                continue
            total = count * size
            subprocess.run(["cat"] + [os.path.join(folders[index], f) for f in os.listdir(folders[index])],
                           stdout=subprocess.DEVNULL, check=True)
            figures = {}
            compared = clients(build, endpoint, scratch)
            if options.before:
                _, skiff_command, skiff_env = compared[0]
                before = os.path.join(os.path.abspath(options.before), "bench", "bench_upload")
                compared.insert(1, ("before", lambda src, prefix, c=skiff_command: [before, *c(src, prefix)[1:]], skiff_env))
            for client, command, env in compared:
                runs = [run(command(folders[index], f"{client.replace(' ', '-')}-{index}-{n}"), env)
                        for n in range(options.runs)]
                figures[client] = tuple(statistics.median(r[i] for r in runs) for i in range(3))
            skiff = figures["skiff"]
            for client, (wall, cpu, peak) in figures.items():
                print(f"{name:<15}{client:<9}{wall:>8.2f}{total / wall / 1e6:>8.0f}{cpu / (total / 1e9):>10.2f}"
                      f"{peak / 1024:>10.1f}{wall / skiff[0]:>8.2f}{cpu / skiff[1]:>7.2f}{peak / skiff[2]:>7.2f}")
            sys.stdout.flush()
        print("\nratios: the client's figure divided by Skiff's (above 1: Skiff is faster, leaner or smaller)")
    finally:
        sink.kill()
        sink.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
