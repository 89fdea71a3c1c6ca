#!/usr/bin/env python3
"""Starts the S3 tests' peers on loopback and stops them when stdin closes.

- moto_server with authentication (an IAM user allowed s3:*, its key, one bucket)
- moto_server without authentication (one bucket), for keys moto's signature
  check mishandles
- nginx terminating TLS with a CA made here, in front of the authenticated moto,
  and on a second port plain HTTP with kept connections
- tinyproxy, logging every connection

Prints one JSON line with the endpoints, keys and file paths once all accept
connections, then waits. Closing stdin (the test process ending in any way)
stops everything and removes the scratch folder.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import botocore.config
import botocore.session

processes = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(command, log, env=None):
    with open(log, "ab") as out:
        p = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True)
    processes.append(p)
    return p


def wait_listening(port, process, what, log):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{what} exited early:\n{open(log, errors='replace').read()[-4000:]}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError(f"{what} did not listen on {port} within 60 s")


def stop_all():
    for p in processes:
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for p in processes:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def client(service, endpoint, key, secret):
    return botocore.session.get_session().create_client(
        service, endpoint_url=endpoint, region_name="us-east-1", aws_access_key_id=key, aws_secret_access_key=secret,
        config=botocore.config.Config(retries={"max_attempts": 1, "mode": "standard"}))


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def main():
    scratch = tempfile.mkdtemp(prefix="skiff-s3-servers-")
    try:
        ports = {name: free_port() for name in ("moto", "open", "tls", "http", "proxy")}
        env = {k: v for k, v in os.environ.items() if not k.startswith("AWS_") and not k.lower().endswith("_proxy")}
        # The first three requests are free: creating the user, its policy and its key.
        moto = start(["moto_server", "-H", "127.0.0.1", "-p", str(ports["moto"])], f"{scratch}/moto.log",
                     {**env, "INITIAL_NO_AUTH_ACTION_COUNT": "3"})
        open_moto = start(["moto_server", "-H", "127.0.0.1", "-p", str(ports["open"])], f"{scratch}/moto-open.log", env)

        # A CA and a server certificate for 127.0.0.1 and localhost.
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        openssl("req", "-x509", *ec, "-keyout", f"{scratch}/ca.key", "-out", f"{scratch}/ca.pem", "-days", "2",
                "-subj", "/CN=Skiff test CA")
        openssl("req", *ec, "-keyout", f"{scratch}/server.key", "-out", f"{scratch}/server.csr", "-subj", "/CN=localhost")
        with open(f"{scratch}/san.ext", "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        openssl("x509", "-req", "-in", f"{scratch}/server.csr", "-CA", f"{scratch}/ca.pem", "-CAkey", f"{scratch}/ca.key",
                "-CAcreateserial", "-out", f"{scratch}/server.pem", "-days", "2", "-extfile", f"{scratch}/san.ext")

        with open(f"{scratch}/nginx.conf", "w") as f:
            f.write(f"""
daemon off;
master_process off;
worker_processes 1;
pid {scratch}/nginx.pid;
error_log {scratch}/nginx-error.log;
events {{ worker_connections 64; }}
http {{
  access_log {scratch}/nginx-access.log;
  client_body_temp_path {scratch}/nginx-body;
  proxy_temp_path {scratch}/nginx-proxy;
  fastcgi_temp_path {scratch}/nginx-fastcgi;
  uwsgi_temp_path {scratch}/nginx-uwsgi;
  scgi_temp_path {scratch}/nginx-scgi;
  server {{
    listen 127.0.0.1:{ports["tls"]} ssl;
    # plain HTTP with kept connections: moto itself closes every connection
    listen 127.0.0.1:{ports["http"]};
    ssl_certificate {scratch}/server.pem;
    ssl_certificate_key {scratch}/server.key;
    client_max_body_size 0;
    proxy_request_buffering off;
    location / {{
      proxy_pass http://127.0.0.1:{ports["moto"]};
      proxy_set_header Host $http_host;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }}
  }}
}}
""")
        nginx = start(["nginx", "-p", scratch, "-c", f"{scratch}/nginx.conf", "-e", f"{scratch}/nginx-error.log"],
                      f"{scratch}/nginx.out")

        with open(f"{scratch}/tinyproxy.conf", "w") as f:
            f.write(f"""
User root
Group root
Port {ports["proxy"]}
Listen 127.0.0.1
Timeout 60
LogFile "{scratch}/tinyproxy.log"
LogLevel Connect
MaxClients 32
Allow 127.0.0.1
""")
        proxy = start(["tinyproxy", "-d", "-c", f"{scratch}/tinyproxy.conf"], f"{scratch}/tinyproxy.out")

        wait_listening(ports["moto"], moto, "moto_server", f"{scratch}/moto.log")
        wait_listening(ports["open"], open_moto, "moto_server", f"{scratch}/moto-open.log")
        wait_listening(ports["tls"], nginx, "nginx", f"{scratch}/nginx-error.log")
        wait_listening(ports["http"], nginx, "nginx", f"{scratch}/nginx-error.log")
        wait_listening(ports["proxy"], proxy, "tinyproxy", f"{scratch}/tinyproxy.out")

        moto_url = f"http://127.0.0.1:{ports['moto']}"
        iam = client("iam", moto_url, "setup", "setup")
        iam.create_user(UserName="skiff-test")
        iam.put_user_policy(UserName="skiff-test", PolicyName="s3-all", PolicyDocument=json.dumps(
            {"Version": "2012-10-17", "Statement": [{"Effect": "Allow", "Action": "s3:*", "Resource": "*"}]}))
        key = iam.create_access_key(UserName="skiff-test")["AccessKey"]
        bucket = "skiff-test"
        client("s3", moto_url, key["AccessKeyId"], key["SecretAccessKey"]).create_bucket(Bucket=bucket)
        open_url = f"http://127.0.0.1:{ports['open']}"
        client("s3", open_url, "open", "open").create_bucket(Bucket=bucket)
        # Browsing tests store thousands of keys: a bucket of their own keeps the
        # other tests' listings of their bucket within one page.
        client("s3", open_url, "open", "open").create_bucket(Bucket="skiff-browse")

        print(json.dumps({
            "moto": moto_url,
            "accessKey": key["AccessKeyId"],
            "secretKey": key["SecretAccessKey"],
            "bucket": bucket,
            "openMoto": open_url,
            "browseBucket": "skiff-browse",
            "tls": f"https://127.0.0.1:{ports['tls']}",
            "keepAlive": f"http://127.0.0.1:{ports['http']}",
            "caBundle": f"{scratch}/ca.pem",
            "proxyPort": ports["proxy"],
            "proxyLog": f"{scratch}/tinyproxy.log",
            "motoLog": f"{scratch}/moto.log",
        }), flush=True)
        sys.stdin.read()
    except Exception as e:  # reported on the first line, where the test reads
        print(json.dumps({"error": str(e)}), flush=True)
    finally:
        stop_all()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    main()
