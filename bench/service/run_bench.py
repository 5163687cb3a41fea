#!/usr/bin/env python3
"""The ring service under load: one instance, and three instances behind nginx, on PostgreSQL.

    python3 bench/service/run_bench.py [build-dir] [seconds]

Builds nothing: needs build/bin/vorntone-ringservice (cmake --build build --target vorntone-ringservice),
PostgreSQL, nginx and wrk (scripts/install-deps.sh installs them). Everything runs on this machine on free
local ports and stops by itself: a throwaway PostgreSQL cluster, the instances, nginx.

  list     wrk -t2 -c16 -d<seconds>s on /rings/recommended.txt: requests per second and wrk's latency
  upload   400 uploads of distinct 480 KB WAVE rings (a program ring is at most 1 MB), 4 clients on
           kept-alive connections: median and 99th percentile of each upload's time

Prints one Markdown table (for bench/service/RESULTS.md) and the machine's load when it started.
"""
import http.client
import os
import pwd
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build"))
SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
SERVICE = os.path.join(BUILD, "bin", "vorntone-ringservice")
UPLOADS = 400
CLIENTS = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pg_bin():
    versions = sorted(os.listdir("/usr/lib/postgresql"), key=int, reverse=True)
    return "/usr/lib/postgresql/%s/bin" % versions[0]


class Cluster:
    def __init__(self, root):
        self.root = root
        self.sock = os.path.join(root, "sock")
        os.makedirs(self.sock)
        as_postgres = os.geteuid() == 0  # PostgreSQL refuses root
        self.user = pwd.getpwnam("postgres") if as_postgres else None
        if self.user:
            subprocess.run(["chown", "-R", "postgres:postgres", root], check=True)
        self.run_as([pg_bin() + "/initdb", "-D", root + "/data", "-U", "postgres", "--auth=trust", "-E", "UTF8",
                     "--no-sync"])
        self.proc = subprocess.Popen(
            [pg_bin() + "/postgres", "-D", root + "/data", "-k", self.sock, "-c", "listen_addresses=",
             "-c", "max_connections=50"],
            stdout=open(root + "/log", "ab"), stderr=subprocess.STDOUT, preexec_fn=self.demote)
        for _ in range(300):
            if subprocess.run([pg_bin() + "/pg_isready", "-q", "-h", self.sock]).returncode == 0:
                break
            time.sleep(0.1)
        subprocess.run([pg_bin() + "/createdb", "-h", self.sock, "-U", "postgres", "rings"], check=True)
        self.url = "postgresql://postgres@localhost:5432/rings?host=" + self.sock

    def demote(self):
        if self.user:
            os.setgroups([])
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)

    def run_as(self, args):
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, preexec_fn=self.demote)

    def stop(self):
        self.proc.send_signal(signal.SIGQUIT)
        self.proc.wait(30)


def start_instance(data, database):
    port_file = data + ".port"
    proc = subprocess.Popen([SERVICE, "--data", data, "--port", "0", "--port-file", port_file, "--database",
                             database, "--upload-rate", "0", "--trusted-proxy", "127.0.0.1"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().strip():
            return proc, int(open(port_file).read())
        time.sleep(0.05)
    raise RuntimeError("the service did not start")


def start_nginx(folder, ports):
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    for sub in ("body", "proxy"):
        os.makedirs(os.path.join(folder, sub), mode=0o777, exist_ok=True)
        os.chmod(os.path.join(folder, sub), 0o777)
    port = free_port()
    servers = "".join("    server 127.0.0.1:%d max_fails=1 fail_timeout=2s;\n" % p for p in ports)
    config = f"""daemon off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  client_body_temp_path {folder}/body;
  proxy_temp_path {folder}/proxy;
  client_max_body_size 5m;
  upstream ringservice {{
{servers}    keepalive 32;
    keepalive_timeout 30s;
  }}
  server {{
    listen 127.0.0.1:{port};
    location / {{
      proxy_pass http://ringservice;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_next_upstream error timeout http_502 http_503;
    }}
  }}
}}
"""
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write(config)
    proc = subprocess.Popen(["nginx", "-p", folder, "-c", folder + "/nginx.conf", "-e", folder + "/error.log"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return proc, port
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nginx did not start")


def wave(index, seconds=30, rate=8000):
    # 16-bit mono WAVE; the first sample carries the index so that every ring is distinct.
    frames = seconds * rate
    data = bytearray(frames * 2)
    for i in range(0, frames, 50):
        struct.pack_into("<h", data, i * 2, int(8000 * ((i // 50) % 2 * 2 - 1)))
    struct.pack_into("<i", data, 0, index)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    return header + bytes(data)


def form(ring, index):
    import hashlib
    boundary = "vtbench%08d" % index
    fields = [("VornID", "0"), ("IsSpace", "1"), ("HashName", hashlib.md5(ring).hexdigest()),
              ("Song", "bench %d" % index), ("Singer", "bench"), ("SongTime", "30"),
              ("SongSize", str(len(ring) // 1024)), ("SongTone", "128"), ("UserIP", "")]
    body = b"".join(b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (
        boundary.encode(), k.encode(), v.encode()) for k, v in fields)
    body += b"--%s\r\nContent-Disposition: form-data; name=\"img\"; filename=\"r.wav\"\r\n" \
            b"Content-Type: audio/wav\r\n\r\n" % boundary.encode() + ring + b"\r\n--%s--\r\n" % boundary.encode()
    return "multipart/form-data; boundary=" + boundary, body


def upload_latencies(port, first):
    rings = [form(wave(first + i), first + i) for i in range(UPLOADS)]
    times, lock, errors = [], threading.Lock(), []

    def client(k):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        for i in range(k, UPLOADS, CLIENTS):
            content_type, body = rings[i]
            start = time.perf_counter()
            conn.request("POST", "/upload", body, {"Content-Type": content_type})
            reply = conn.getresponse()
            reply.read()
            took = time.perf_counter() - start
            with lock:
                (times if reply.status == 200 else errors).append(took if reply.status == 200 else reply.status)
        conn.close()

    threads = [threading.Thread(target=client, args=(k,)) for k in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    return statistics.median(times) * 1000, p99 * 1000, len(errors)


def wrk(port):
    out = subprocess.run(["wrk", "-t2", "-c16", "-d%ds" % SECONDS, "--latency",
                          "http://127.0.0.1:%d/rings/recommended.txt" % port],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p50 = re.search(r"50%\s+([\d.]+\w+)", out).group(1)
    p99 = re.search(r"99%\s+([\d.]+\w+)", out).group(1)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rps, p50, p99, int(non2xx.group(1)) if non2xx else 0


def main():
    load = open("/proc/loadavg").read().split()[:3]
    root = tempfile.mkdtemp(prefix="vt-bench-")
    os.chmod(root, 0o755)  # the postgres user and nginx's workers reach their folders inside
    procs = []
    cluster = None
    rows = []
    try:
        cluster = Cluster(os.path.join(root, "pg"))
        instances = []
        for i in range(3):
            proc, port = start_instance(os.path.join(root, "i%d" % i), cluster.url)
            procs.append(proc)
            instances.append(port)
        nginx, nginx_port = start_nginx(os.path.join(root, "nginx"), instances)
        procs.append(nginx)
        for name, port, first in (("one instance", instances[0], 0),
                                  ("three instances behind nginx", nginx_port, 100000)):
            rps, p50, p99, bad = wrk(port)
            up50, up99, failed = upload_latencies(port, first)
            rows.append((name, rps, p50, p99, bad, up50, up99, failed))
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        if cluster:
            cluster.stop()
        shutil.rmtree(root, ignore_errors=True)
    print("Load average at start: %s (2 cores)\n" % " ".join(load))
    print("| Setup (PostgreSQL) | list req/s | list p50 | list p99 | list errors | upload median | upload p99 "
          "| upload errors |")
    print("|---|---|---|---|---|---|---|---|")
    for name, rps, p50, p99, bad, up50, up99, failed in rows:
        print("| %s | %.0f | %s | %s | %d | %.1f ms | %.1f ms | %d |" % (name, rps, p50, p99, bad, up50, up99,
                                                                          failed))


if __name__ == "__main__":
    main()
