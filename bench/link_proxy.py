#!/usr/bin/env python3
"""A slow link between the client and local servers, for the benchmarks.

Forwards connections on 127.0.0.1 (--forward LISTEN:TARGET, as many as needed) through one
simulated link: each direction delays every byte by a fixed one-way time and carries at most
its rate, shared by all connections (one uplink from the client, one downlink to it), with a
bottleneck queue in front of each. Past the queue nothing is read, so a sender's own socket
buffer fills as it would on a real link. A new connection's first bytes wait one round trip, as
they wait for a TCP handshake over the link. TCP's own slow start over the link is not modelled.

  link_proxy.py --forward 18001:8001 [--forward ...] --delay-ms 25 --up-kbit 10000
                --down-kbit 10000 [--queue-kbytes 64] [--stats FILE]

--stats FILE is rewritten as each connection opens and ends, with "UP_BYTES DOWN_BYTES
CONNECTIONS OPEN": the bytes each way and the connections so far, and those still open.
Ends on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import signal
import socket

CHUNK = 16 * 1024


class Link:
    """One direction: a queue in front of a wire of `rate` bytes per second and `delay` seconds."""

    def __init__(self, rate, delay, queue_bytes):
        self.rate = rate  # bytes per second; None: no cap
        self.delay = delay
        self.queue_bytes = queue_bytes
        self.free_at = 0.0  # when the wire has sent everything it was given
        self.carried = 0

    async def carry(self, size):
        """Waits for room in the queue; answers when the bytes reach the far end."""
        loop = asyncio.get_running_loop()
        self.carried += size
        if self.rate is None:
            return loop.time() + self.delay
        while True:
            now = loop.time()
            backlog = max(0.0, self.free_at - now) * self.rate
            if backlog == 0 or backlog + size <= self.queue_bytes:
                break
            await asyncio.sleep((backlog + size - self.queue_bytes) / self.rate)
        self.free_at = max(now, self.free_at) + size / self.rate
        return self.free_at + self.delay


class Stats:
    def __init__(self, path, up, down):
        self.path, self.up, self.down = path, up, down
        self.connections = self.open = 0

    def write(self):
        if self.path:
            with open(self.path, "w") as out:
                out.write(f"{self.up.carried} {self.down.carried} {self.connections} {self.open}\n")


async def pipe(reader, writer, link, not_before):
    """Carries one direction of one connection until its end, in order, at the link's pace."""
    loop = asyncio.get_running_loop()
    arrivals = asyncio.Queue()

    async def deliver():
        while True:
            at, data = await arrivals.get()
            wait = at - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    delivering = asyncio.create_task(deliver())
    try:
        if not_before > loop.time():
            await asyncio.sleep(not_before - loop.time())
        last = loop.time()
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            last = await link.carry(len(data))
            arrivals.put_nowait((last, data))
        arrivals.put_nowait((max(last, loop.time() + link.delay), None))
        await delivering
    finally:
        delivering.cancel()


async def serve_connection(client_reader, client_writer, target, up, down, stats):
    loop = asyncio.get_running_loop()
    handshake = loop.time() + 2 * up.delay
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target,
                                                                     limit=CHUNK)
    except OSError:
        client_writer.close()
        return
    stats.connections += 1
    stats.open += 1
    stats.write()
    directions = [asyncio.create_task(pipe(client_reader, server_writer, up, handshake)),
                  asyncio.create_task(pipe(server_reader, client_writer, down, handshake))]
    try:
        # Both directions end on their own; a reset of either ends both.
        await asyncio.wait(directions, return_when=asyncio.FIRST_EXCEPTION)
    finally:
        for direction in directions:
            direction.cancel()
        for direction in directions:
            try:
                await direction
            except (asyncio.CancelledError, ConnectionError, OSError):
                pass
        for w in (client_writer, server_writer):
            w.close()
        stats.open -= 1
        stats.write()


def listening_socket(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Accepted connections inherit it: bytes wait in the sender's buffer, not in ours, and the
    # link's queue is the only one.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32 * 1024)
    sock.bind(("127.0.0.1", port))
    sock.listen(64)
    return sock


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--forward", action="append", required=True, metavar="LISTEN:TARGET")
    parser.add_argument("--delay-ms", type=float, required=True)
    parser.add_argument("--up-kbit", type=float, default=0, help="0: no cap")
    parser.add_argument("--down-kbit", type=float, default=0, help="0: no cap")
    parser.add_argument("--queue-kbytes", type=float, default=64)
    parser.add_argument("--stats")
    args = parser.parse_args()

    def rate(kbit):
        return kbit * 1000 / 8 if kbit > 0 else None

    delay = args.delay_ms / 1000
    queue = args.queue_kbytes * 1024
    up = Link(rate(args.up_kbit), delay, queue)
    down = Link(rate(args.down_kbit), delay, queue)
    stats = Stats(args.stats, up, down)
    stats.write()

    servers = []
    for pair in args.forward:
        listen, target = (int(p) for p in pair.split(":"))

        async def accepted(reader, writer, target=target):
            try:
                await serve_connection(reader, writer, target, up, down, stats)
            except asyncio.CancelledError:
                pass  # the proxy is ending

        servers.append(await asyncio.start_server(accepted, sock=listening_socket(listen),
                                                  limit=CHUNK))
    ended = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, ended.set)
    await ended.wait()
    for server in servers:
        server.close()


if __name__ == "__main__":
    asyncio.run(main())
