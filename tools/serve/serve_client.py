#!/usr/bin/env python3
"""A client of tvo-serve, on the standard library alone.

  serve_client.py URL inside LINE CLICK [--tlngs 1,5] [--lv N] [--uil Eng]
  serve_client.py URL ol TERM [--tl fr]
  serve_client.py URL get QUERY              (any query string, e.g. rt=did&query=server)
  serve_client.py URL post BODY              (a form body or an XML message)

Prints the reply body on standard output and the HTTP status on standard
error. --threads N sends the same request from N threads, --repeat M times
each, and checks that every reply equals the one-thread one.
"""

import argparse
import base64
import concurrent.futures
import http.client
import sys
import urllib.parse
import zlib


def check_value(line, click):
    """The lite client's "lv": zlib's CRC-32 of the line's UTF-8 bytes and a
    zero byte, continued from the click index, as a signed 32-bit number."""
    value = zlib.crc32(line.encode("utf-8") + b"\0", click & 0xFFFFFFFF)
    return value - (1 << 32) if value >= (1 << 31) else value


def inside_body(args):
    click = args.click
    pairs = [("Line", args.line), ("Ci", str(click)),
             ("lv", str(args.lv if args.lv is not None else check_value(args.line, click)))]
    if args.tlngs:
        pairs.append(("Tlngs", args.tlngs))
    if args.uil:
        pairs.append(("Uil", args.uil))
    packed = "&".join(k + "=" + urllib.parse.quote(v, safe="") for k, v in pairs)
    # The front end's form: raw Base64 after "query=", whose "+" a form
    # decoder makes a space (the server reads it back as "+").
    return "rt=inside&query=" + base64.b64encode(packed.encode("utf-8")).decode("ascii")


def request_of(args):
    """(method, target, body) of the request the arguments describe."""
    path = urllib.parse.urlsplit(args.url).path or "/"
    if args.command == "inside":
        return "POST", path, inside_body(args)
    if args.command == "ol":
        query = "rt=OL&term=" + urllib.parse.quote(args.term, safe="")
        if args.tl:
            query += "&tl=" + urllib.parse.quote(args.tl, safe="")
        return "GET", path + "?" + query, None
    if args.command == "post":
        return "POST", path, args.body
    return "GET", path + "?" + args.query, None


def send(url, token, method, target, body):
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=60)
    headers = {}
    if token:
        headers["Authorization"] = "Bearer " + token
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    try:
        connection.request(method, target, body=body, headers=headers)
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("url", help="the server's address, e.g. http://127.0.0.1:8080/tvo")
    parser.add_argument("--token-file", help="a file holding the administrator's token (sent as a bearer token)")
    parser.add_argument("--threads", type=int, default=1, help="send from N threads at once (default 1)")
    parser.add_argument("--repeat", type=int, default=1, help="requests per thread (default 1)")
    commands = parser.add_subparsers(dest="command", required=True)
    inside = commands.add_parser("inside", help="a lite-client lookup of the word at CLICK in LINE")
    inside.add_argument("line")
    inside.add_argument("click", type=int, help="the clicked character, counted in code points")
    inside.add_argument("--tlngs", help="wanted target languages, language-table indices, comma-separated")
    inside.add_argument("--uil", help="user-interface language (Eng, Fre, ... or an ISO code)")
    inside.add_argument("--lv", type=int, help="send this check value instead of the right one")
    ol = commands.add_parser("ol", help="subject information for TERM")
    ol.add_argument("term")
    ol.add_argument("--tl", help="target language, name or ISO code")
    get = commands.add_parser("get", help="any query string")
    get.add_argument("query")
    post = commands.add_parser("post", help="a form body or an XML message")
    post.add_argument("body")
    args = parser.parse_args()

    token = None
    if args.token_file:
        with open(args.token_file, encoding="utf-8") as f:
            token = f.read().strip()
    method, target, body = request_of(args)
    status, reply = send(args.url, token, method, target, body)
    if args.threads > 1 or args.repeat > 1:
        def one(_):
            return send(args.url, token, method, target, body)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.threads) as pool:
            answers = list(pool.map(one, range(args.threads * args.repeat)))
        differing = sum(1 for answer in answers if answer != (status, reply))
        print("%d replies, %d differ from the one-thread reply" % (len(answers), differing), file=sys.stderr)
        if differing:
            return 1
    sys.stdout.buffer.write(reply)
    print("status: %d" % status, file=sys.stderr)
    return 0 if status == 200 else 1


if __name__ == "__main__":
    sys.exit(main())
