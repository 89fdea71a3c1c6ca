#!/usr/bin/env python3
"""A TCP relay that shapes a loopback link like a real one, for the upload
benchmark: every byte is delayed by half the round trip each way, each
connection is capped at a rate, all connections together at a total rate,
and the first bytes of a new connection are held for two round trips, as the
TCP and TLS handshakes would hold them. The relay buffers no more than the
link would carry (rate x delay), so a sender is held back as by TCP's window.

Usage: shaped_relay.py UPSTREAM_PORT RTT_MS CONN_MBPS TOTAL_MBPS
Rates in MB/s (10^6 bytes). Prints its port on one line once it listens and
runs until its stdin closes.
"""
import asyncio
import os
import sys

CHUNK = 128 * 1024


class Pacer:
    """Lets bytes through at `rate` bytes per second, in the order asked. A
    sleep that ran late is made up for (up to BURST seconds), so the event
    loop's lateness does not lower the rate."""

    BURST = 0.05

    def __init__(self, rate):
        self.rate = rate
        self.next = 0.0

    def reserve(self, count, now):
        """The time by which `count` more bytes have gone through."""
        self.next = max(now - self.BURST, self.next) + count / self.rate
        return self.next


async def pace(count, *pacers):
    """Waits until every pacer has let the bytes through (together, not one after another)."""
    now = asyncio.get_running_loop().time()
    through = max(p.reserve(count, now) for p in pacers)
    if through > now:
        await asyncio.sleep(through - now)


class Window:
    """The bytes on the wire of one direction, bounded like TCP's window."""

    def __init__(self, limit):
        self.limit = limit
        self.used = 0
        self.changed = asyncio.Condition()

    async def enter(self, count):
        async with self.changed:
            await self.changed.wait_for(lambda: self.used < self.limit)
            self.used += count

    async def leave(self, count):
        async with self.changed:
            self.used -= count
            self.changed.notify_all()


async def pipe(reader, writer, delay, hold_until, conn_pacer, total_pacer):
    loop = asyncio.get_running_loop()
    # Bytes on the wire: at most twice what the link carries in one delay, plus two chunks.
    window = Window(2 * conn_pacer.rate * delay + 2 * CHUNK)
    queue = asyncio.Queue()

    async def receive():
        try:
            while True:
                data = await reader.read(CHUNK)
                if data:
                    await window.enter(len(data))
                    await pace(len(data), conn_pacer, total_pacer)
                queue.put_nowait((max(loop.time(), hold_until) + delay, data))
                if not data:
                    return
        except ConnectionError:
            await queue.put((loop.time(), b""))

    async def send():
        try:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
                await window.leave(len(data))
        except ConnectionError:
            pass

    await asyncio.gather(receive(), send())


async def handle(client_reader, client_writer, upstream_port, delay, conn_rate, total_pacer):
    accepted = asyncio.get_running_loop().time()
    hold_until = accepted + 4 * delay  # two round trips of handshakes
    try:
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    except OSError:
        client_writer.close()
        return
    try:
        await asyncio.gather(
            pipe(client_reader, up_writer, delay, hold_until, Pacer(conn_rate), total_pacer),
            pipe(up_reader, client_writer, delay, 0.0, Pacer(conn_rate), total_pacer),
        )
    finally:
        for w in (up_writer, client_writer):
            w.close()


async def main():
    upstream_port, rtt_ms, conn_mbps, total_mbps = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    delay = rtt_ms / 2000.0
    total_pacer = Pacer(total_mbps * 1e6)
    server = await asyncio.start_server(
        lambda r, w: handle(r, w, upstream_port, delay, conn_mbps * 1e6, total_pacer), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    os._exit(0)


if __name__ == "__main__":
    asyncio.run(main())
