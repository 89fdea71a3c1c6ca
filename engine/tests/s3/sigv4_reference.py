#!/usr/bin/env python3
"""Reference Signature Version 4 values from botocore for requests a test captured.

Reads a JSON file: a list of cases, each with the bucket, key (or null),
addressing ("path" or "virtual"), query parameters, the captured request's
headers and body (hex), the region it was signed for ("auto" when absent), and
the keys. Writes a JSON list: for each case the
path botocore would send for that bucket and key, its canonical query, and
the Authorization header botocore's S3SigV4Auth computes for the captured
request at the captured x-amz-date.
"""
import datetime
import json
import sys

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from botocore.utils import percent_encode


def reference(case):
    headers = {name.lower(): value for name, value in case["headers"]}
    amz_date = headers["x-amz-date"]
    botocore.auth.get_current_datetime = lambda: datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ")

    # How botocore's REST serializer puts the bucket and a greedy key label into the path.
    path = "" if case["addressing"] == "virtual" else "/" + percent_encode(case["bucket"])
    if case["key"] is not None:
        path += "/" + percent_encode(case["key"], safe="/~")
    path = path or "/"

    # The headers botocore itself would sign for these operations.
    signed = {name: value for name, value in case["headers"]
              if name.lower() in ("host", "content-type") or name.lower().startswith("x-amz-")}
    signed = {k: v for k, v in signed.items() if k.lower() != "x-amz-content-sha256"}
    request = AWSRequest(method=case["method"], url="http://" + headers["host"] + path,
                         headers=signed, data=bytes.fromhex(case["body"]),
                         params=[tuple(p) for p in case["query"]])
    auth = botocore.auth.S3SigV4Auth(Credentials(case["accessKey"], case["secretKey"]), "s3",
                                     case.get("region", "auto"))
    auth.add_auth(request)
    return {
        "path": path,
        "query": auth.canonical_query_string(request),
        "authorization": request.headers["Authorization"],
        "canonicalRequest": auth.canonical_request(request),
    }


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    json.dump([reference(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
