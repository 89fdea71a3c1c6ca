#!/usr/bin/env python3
"""Fills a bucket of a running moto_server with N small objects for the Browse
benchmark: N - 100 at the top, 100 in a folder, so that the top of the bucket
lists one folder and N - 100 objects.

Usage: browse_fill.py ENDPOINT BUCKET N
"""
import sys
from concurrent.futures import ThreadPoolExecutor

import boto3
from botocore.config import Config


def main() -> None:
    endpoint, bucket, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    client = boto3.client(
        "s3",
        endpoint_url=endpoint,
        region_name="us-east-1",
        aws_access_key_id="bench",
        aws_secret_access_key="bench",
        config=Config(max_pool_connections=16, retries={"max_attempts": 3}),
    )
    keys = [f"file-{i:06d}.txt" for i in range(count - 100)] + [f"folder/inner-{i:03d}.txt" for i in range(100)]

    def put(key: str) -> None:
        client.put_object(Bucket=bucket, Key=key, Body=b"x")

    with ThreadPoolExecutor(max_workers=16) as pool:
        for done, _ in enumerate(pool.map(put, keys), start=1):
            if done % 10_000 == 0:
                print(f"  {done} objects", flush=True)


if __name__ == "__main__":
    main()
