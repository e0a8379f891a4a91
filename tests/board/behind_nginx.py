#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The board behind Debian's nginx, run with the example configuration the
package ships (packaging/examples/nginx.conf), on loopback:

    behind_nginx.py BOARD MAKE_DAILY_GAMES NGINX_CONF_EXAMPLE

A throwaway certificate made by openssl for 127.0.0.1; the example taken
as it is but for its site-specific lines (the port it listens on, the
certificate, the board's address), each of which must be found; nginx
started in a scratch folder with it, in front of a board that trusts the
proxy (--trusted-proxy 127.0.0.1) and knows its public address
(--external-url https://127.0.0.1:PORT/vorlen/), rate limit 2 a minute.

Then 40 clients, each from an address of its own (127.0.0.10 to
127.0.0.49, over HTTPS to nginx, which names them in X-Forwarded-For): each
sends a valid game (201), then a file that is no replay with a forged
X-Forwarded-For (400: the forgery is not believed), then a third upload
(429): the limit is per client, not per proxy. The board's log names each
client in each of those lines and never the forged address. The page, read
through the proxy, links only to https://127.0.0.1:PORT/vorlen/..., and a
replay link followed through nginx gives the game back.
"""
import http.client
import os
import re
import signal
import ssl
import subprocess
import sys
import tempfile
import time

from board_run import Board, free_port, make_games

CLIENTS = 40
FORGED = "198.51.100.99"


def site_config(example, port, cert, key, board_port):
    """The example with its site-specific lines replaced, nothing else."""
    replacements = [
        ("listen 443 ssl;", f"listen 127.0.0.1:{port} ssl;"),
        ("ssl_certificate /etc/ssl/certs/board.example.org.pem;", f"ssl_certificate {cert};"),
        ("ssl_certificate_key /etc/ssl/private/board.example.org.key;", f"ssl_certificate_key {key};"),
        ("server 127.0.0.1:8080;", f"server 127.0.0.1:{board_port};"),
        ("server_name board.example.org;", "server_name 127.0.0.1;"),
    ]
    with open(example, encoding="utf-8") as f:
        text = f.read()
    for old, new in replacements:
        if text.count(old) != 1:
            sys.exit(f"the example has not exactly one line '{old}'")
        text = text.replace(old, new)
    return text


def start_nginx(folder, site, port):
    temp = os.path.join(folder, "nginx-temp")
    os.makedirs(temp)
    os.chmod(folder, 0o755)
    os.chmod(temp, 0o1777)  # nginx's workers run as another user when it runs as root
    with open(os.path.join(folder, "site.conf"), "w", encoding="utf-8") as f:
        f.write(site)
    main = f"""daemon off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/nginx-error.log;
events {{ worker_connections 512; }}
http {{
    access_log {folder}/nginx-access.log;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {folder}/site.conf;
}}
"""
    conf = os.path.join(folder, "nginx.conf")
    with open(conf, "w", encoding="utf-8") as f:
        f.write(main)
    process = subprocess.Popen(["/usr/sbin/nginx", "-p", folder, "-c", conf, "-e", f"{folder}/nginx-error.log"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with open(os.path.join(folder, "nginx.pid")):
                pass
            http.client.HTTPConnection("127.0.0.1", port, timeout=5).connect()
            return process
        except OSError:
            time.sleep(0.05)
    process.kill()
    sys.exit("nginx did not start: " + process.communicate()[1].decode(errors="replace"))


def request(port, context, source, method, path, body=None, headers=None):
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=60,
                                             source_address=(source, 0))
    try:
        connection.request(method, path, body=body, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def main():
    board_program, maker, example = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vorlen-nginx-") as folder:
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        games = make_games(maker, folder, CLIENTS, CLIENTS)
        port = free_port()
        external = f"https://127.0.0.1:{port}/vorlen/"
        nginx = None
        with Board(board_program, folder, "--rate-limit", "2", "--trusted-proxy", "127.0.0.1",
                   "--external-url", external) as board:
            try:
                nginx = start_nginx(folder, site_config(example, port, cert, key, board.port), port)
                context = ssl.create_default_context(cafile=cert)
                for number in range(CLIENTS):
                    client = f"127.0.0.{10 + number}"
                    body, _, _ = games[number]
                    sends = [(body, {}, 201), (b"not a replay", {"X-Forwarded-For": FORGED}, 400),
                             (b"not a replay", {}, 429)]
                    for data, headers, wanted in sends:
                        status, answer = request(port, context, client, "POST", "/vorlen/api/v1/games", data, headers)
                        if status != wanted:
                            failures.append(f"{client}: {status} instead of {wanted}: {answer[:200]!r}")
                log = board.log()
                for number in range(CLIENTS):
                    client = f"127.0.0.{10 + number}"
                    for status in (201, 400, 429):
                        if not re.search(rf"^(<6>)?{re.escape(client)} POST /api/v1/games {status} ", log, re.M):
                            failures.append(f"no log line '{client} POST /api/v1/games {status}'")
                if FORGED in log:
                    failures.append("the log names the forged address")

                status, page = request(port, context, "127.0.0.2", "GET", "/vorlen/")
                page = page.decode()
                links = re.findall(r'(?:href|action)="([^"]*)"', page)
                if status != 200 or len(links) < CLIENTS + 1:
                    failures.append(f"the page: {status}, {len(links)} links")
                for link in links:
                    if not link.startswith(external):
                        failures.append(f"a link not made from the external URL: {link}")
                if f"curl --data-binary @$HOME/.local/share/vorlen/daily/2026-12-16.vrp {external}api/v1/games" \
                        not in page:
                    failures.append("the page's curl line does not name the external URL")
                replay = next((link for link in links if link.endswith(".vrp")), None)
                if replay:
                    status, kept = request(port, context, "127.0.0.2", "GET", replay[len(external) - 8:])
                    if status != 200 or kept not in [body for body, _, _ in games]:
                        failures.append(f"the replay link through nginx: {status}")
            finally:
                if nginx:
                    nginx.send_signal(signal.SIGQUIT)
                    try:
                        nginx.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        nginx.kill()
            status = board.stop()
            if status != 0:
                failures.append(f"the board ended with status {status}")
        if failures:
            for name in ("board.log", "nginx-error.log"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    print(f"--- {name}:\n" + f.read()[-3000:], file=sys.stderr)
    for failure in failures[:40]:
        print("FAILED:", failure, file=sys.stderr)
    print(f"{CLIENTS} clients through nginx: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
