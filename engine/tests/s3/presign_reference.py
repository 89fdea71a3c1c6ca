#!/usr/bin/env python3
"""Reference presigned GET links from botocore's presigner.

Reads a JSON file: a list of cases, each with the endpoint URL, the keys, the
bucket, the object key, the expiry in seconds and the signing time
("YYYYMMDDTHHMMSSZ"), and optionally the region ("auto" when absent) and the
addressing style ("path" when absent). Writes a JSON list with, for each case,
the link that generate_presigned_url('get_object') gives for it, with the
clock fixed at the signing time.
"""
import datetime
import json
import sys

import botocore.auth
import botocore.session
from botocore.config import Config


def presigned(case, clients):
    signed_at = datetime.datetime.strptime(case["signedAt"], "%Y%m%dT%H%M%SZ")
    # botocore.auth reads the clock through this name when it signs.
    botocore.auth.get_current_datetime = lambda: signed_at
    region = case.get("region", "auto")
    addressing = case.get("addressing", "path")
    key = (case["endpoint"], case["accessKey"], case["secretKey"], region, addressing)
    if key not in clients:
        clients[key] = botocore.session.get_session().create_client(
            "s3", region_name=region, endpoint_url=case["endpoint"], aws_access_key_id=case["accessKey"],
            aws_secret_access_key=case["secretKey"],
            config=Config(signature_version="s3v4", s3={"addressing_style": addressing}))
    return clients[key].generate_presigned_url(
        "get_object", Params={"Bucket": case["bucket"], "Key": case["key"]}, ExpiresIn=case["expiresIn"])


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    clients = {}
    json.dump([presigned(c, clients) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
