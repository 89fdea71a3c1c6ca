#!/usr/bin/env python3
"""Prints what a bucket holds, as botocore sees it: objects (key, size, ETag,
content type) and open multipart uploads (key, upload id), as JSON.

Usage: bucket_contents.py ENDPOINT ACCESS_KEY SECRET_KEY BUCKET
"""
import json
import sys

import botocore.config
import botocore.session


def main():
    endpoint, key, secret, bucket = sys.argv[1:5]
    s3 = botocore.session.get_session().create_client(
        "s3", endpoint_url=endpoint, region_name="us-east-1", aws_access_key_id=key, aws_secret_access_key=secret,
        config=botocore.config.Config(s3={"addressing_style": "path"}, retries={"max_attempts": 1}))
    objects = {}
    for item in s3.list_objects_v2(Bucket=bucket).get("Contents", []):
        head = s3.head_object(Bucket=bucket, Key=item["Key"])
        objects[item["Key"]] = {"size": item["Size"], "etag": item["ETag"], "contentType": head.get("ContentType")}
    uploads = [{"key": u["Key"], "uploadId": u["UploadId"]}
               for u in s3.list_multipart_uploads(Bucket=bucket).get("Uploads", [])]
    json.dump({"objects": objects, "uploads": uploads}, sys.stdout)


if __name__ == "__main__":
    main()
