#!/usr/bin/env python3
"""A TCP relay on loopback between the engine and an S3 server that misbehaves
on request, for the failure tests.

Usage: fault_relay.py UPSTREAM_PORT RULES_JSON LOG_PATH

Each connection carries one request: the relay asks the server to close the
connection after its answer. The request line is matched against the rules in
order; the first rule whose "match" (a regular expression) is found in it and
whose "times" is not used up (absent: no limit) and whose "chance" (absent:
1) is drawn says what happens:

  stall     read the request head, then nothing more: no byte read or answered
  reset     read the request head, then reset the connection
  error200  read the request, answer 200 OK with an <Error> body of "code";
            the server never sees the request
  status    read the request, answer "status" with an <Error> body of
            "code" (503 and SlowDown, say); the server never sees it
  outage    reset this connection and every other one open, and refuse
            connections (nothing listens) for "seconds"
  truncate  cut the file at "path" to "size" bytes, then pass the request on
  cut       pass the request on, then only the answer's head and its first
            "bytes" body bytes, and reset the connection
  slow      pass the body on in pieces of "chunk" bytes with "pause" seconds
            between them, and the answer after "delay" seconds
  hold      pass the request on, take the server's answer and keep it: the
            client waits with its connection open until it gives up or goes;
            a second log line {"request", "action": "held"} follows once the
            server has answered
  pass      pass request and answer on unchanged (also when no rule matches)

moto gives every open multipart upload the same fixed Initiated time, where a
real service gives the moment it was created: the relay notes when it passed
on each CreateMultipartUpload whose answer named an upload id, and writes that
time into the Initiated of ListMultipartUploads answers it passes on.

Prints its port on one line once it listens, appends one JSON line per request
({"request": request line, "action": what was done, "range": the Range header
when there is one}) to the log, and runs
until its stdin closes.
"""
import asyncio
import json
import os
import random
import re
import socket
import struct
import sys
import time

# When each multipart upload the relay saw created was asked for, by upload id.
created_at = {}


class Rules:
    def __init__(self, rules):
        self.rules = rules
        self.used = [0] * len(rules)
        self.random = random.Random(20240601)

    def pick(self, request_line):
        for i, rule in enumerate(self.rules):
            if not re.search(rule["match"], request_line):
                continue
            if "times" in rule and self.used[i] >= rule["times"]:
                continue
            if "chance" in rule and self.random.random() >= rule["chance"]:
                continue
            self.used[i] += 1
            return rule
        return {"action": "pass"}


def content_length(head):
    match = re.search(rb"\r\ncontent-length:\s*(\d+)", head, re.IGNORECASE)
    return int(match.group(1)) if match else 0


async def read_body(reader, length, on_piece=None, chunk=65536, pause=0.0):
    remaining = length
    while remaining > 0:
        piece = await reader.read(min(chunk, remaining))
        if not piece:
            break
        remaining -= len(piece)
        if on_piece:
            await on_piece(piece)
        if pause:
            await asyncio.sleep(pause)


def iso_now():
    now = time.time()
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(now)) + f".{int(now * 1000) % 1000:03d}Z"


def with_body(answer, body):
    """The answer with its body replaced and Content-Length set to match."""
    head = answer[:answer.find(b"\r\n\r\n")]
    head = re.sub(rb"\r\ncontent-length:[^\r]*", b"", head, flags=re.IGNORECASE)
    return head + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body


def note_times(request_line, asked_at, answer):
    """Notes a created upload's time; stamps the noted times into an upload listing."""
    body = answer[answer.find(b"\r\n\r\n") + 4:]
    target = request_line.split(" ")[1] if " " in request_line else ""
    if request_line.startswith("POST ") and re.search(r"\?uploads(=|&|$)", target):
        found = re.search(rb"<UploadId>([^<]+)</UploadId>", body)
        if found:
            created_at[found.group(1)] = asked_at
        return answer
    if request_line.startswith("GET ") and re.search(r"\?(.*&)?uploads(=|&|$)", target):
        def stamp(upload):
            block = upload.group(0)
            found = re.search(rb"<UploadId>([^<]+)</UploadId>", block)
            if not found or found.group(1) not in created_at:
                return block
            return re.sub(rb"<Initiated>[^<]*</Initiated>", b"<Initiated>" + created_at[found.group(1)].encode() + b"</Initiated>", block)
        return with_body(answer, re.sub(rb"<Upload>.*?</Upload>", stamp, body, flags=re.DOTALL))
    return answer


async def forward(head, reader, writer, upstream_port, rule, request_line, log):
    up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    up_writer.write(head[:-2] + b"Connection: close\r\n\r\n")

    async def send(piece):
        up_writer.write(piece)
        await up_writer.drain()

    asked_at = iso_now()
    await read_body(reader, content_length(head), send, rule.get("chunk", 65536), rule.get("pause", 0.0))
    await up_writer.drain()
    answer = await up_reader.read()  # the server closes after its answer
    up_writer.close()
    answer = note_times(request_line, asked_at, answer)
    if rule.get("action") == "hold":
        with open(log, "a") as out:
            out.write(json.dumps({"request": request_line, "action": "held"}) + "\n")
        await asyncio.sleep(3600)
        return
    await asyncio.sleep(rule.get("delay", 0.0))
    if rule.get("action") == "cut":
        writer.write(answer[:answer.find(b"\r\n\r\n") + 4 + rule["bytes"]])
        await writer.drain()
        reset(writer)
        return
    writer.write(answer)
    await writer.drain()


def error_answer(code, status=200):
    body = (f'<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>{code}</Code>'
            f"<Message>injected by the test relay</Message><RequestId>relay</RequestId></Error>").encode()
    return (f"HTTP/1.1 {status} Injected\r\n".encode() + b"Content-Type: application/xml\r\nConnection: close\r\n"
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def reset(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


class Listener:
    """The listening socket, closed for an outage and opened again on the same port."""

    def __init__(self, serve):
        self.serve = serve
        self.server = None
        self.port = 0
        self.open = set()  # writers of the connections being handled

    async def start(self):
        self.server = await asyncio.start_server(self.serve, "127.0.0.1", self.port, reuse_address=True)
        self.port = self.server.sockets[0].getsockname()[1]

    def outage(self, seconds):
        self.server.close()
        for writer in list(self.open):
            reset(writer)
        asyncio.get_running_loop().call_later(seconds, lambda: asyncio.ensure_future(self.start()))


async def handle(reader, writer, rules, upstream_port, log, listener):
    listener.open.add(writer)
    try:
        await serve(reader, writer, rules, upstream_port, log, listener)
    finally:
        listener.open.discard(writer)


async def serve(reader, writer, rules, upstream_port, log, listener):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        writer.close()
        return
    request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
    rule = rules.pick(request_line)
    action = rule["action"]
    entry = {"request": request_line, "action": action}
    range_header = re.search(rb"\r\nrange:\s*([^\r]*)", head, re.IGNORECASE)
    if range_header:
        entry["range"] = range_header.group(1).decode("latin-1")
    with open(log, "a") as out:
        out.write(json.dumps(entry) + "\n")
    try:
        if action == "stall":
            await asyncio.sleep(3600)
        elif action == "reset":
            reset(writer)
            return
        elif action == "outage":
            listener.outage(rule["seconds"])
            return
        elif action == "error200":
            await read_body(reader, content_length(head))
            writer.write(error_answer(rule["code"]))
            await writer.drain()
        elif action == "status":
            await read_body(reader, content_length(head))
            writer.write(error_answer(rule["code"], rule["status"]))
            await writer.drain()
        else:
            if action == "truncate":
                os.truncate(rule["path"], rule["size"])
            await forward(head, reader, writer, upstream_port, rule, request_line, log)
    except ConnectionError:
        pass
    writer.close()


async def main():
    upstream_port, rules, log = int(sys.argv[1]), Rules(json.loads(sys.argv[2])), sys.argv[3]
    listener = Listener(lambda r, w: handle(r, w, rules, upstream_port, log, listener))
    await listener.start()
    print(listener.port, flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    # Held connections are dropped with the process, not waited for.
    os._exit(0)


if __name__ == "__main__":
    asyncio.run(main())
