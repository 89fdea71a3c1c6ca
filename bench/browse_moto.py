#!/usr/bin/env python3
"""A moto S3 service on loopback whose bucket already holds N small objects,
stored straight into moto's backend (sending 100,000 PUTs to moto_server takes
many minutes, and moto stops answering under that many connections): N - 100
at the top, 100 in a folder, so that the top of the bucket lists one folder
and N - 100 objects. Prints the endpoint once the bucket is full, then serves
until its standard input closes.

Usage: browse_moto.py BUCKET N
"""
import socket
import sys

from moto.core import DEFAULT_ACCOUNT_ID
from moto.s3.models import s3_backends
from moto.server import ThreadedMotoServer


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main() -> None:
    bucket, count = sys.argv[1], int(sys.argv[2])
    backend = s3_backends[DEFAULT_ACCOUNT_ID]["aws"]
    backend.create_bucket(bucket, "us-east-1")
    keys = [f"file-{i:06d}.txt" for i in range(count - 100)] + [f"folder/inner-{i:03d}.txt" for i in range(100)]
    for key in keys:
        backend.put_object(bucket, key, b"x")
    port = free_port()
    server = ThreadedMotoServer(ip_address="127.0.0.1", port=port, verbose=False)
    server.start()
    print(f"http://127.0.0.1:{port}", flush=True)
    sys.stdin.read()
    server.stop()


if __name__ == "__main__":
    main()
