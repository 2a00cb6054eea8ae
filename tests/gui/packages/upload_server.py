#!/usr/bin/env python3
"""A stand-in for the package server's upload address, for the tests.

Listens on 127.0.0.1 (a free port, written to PORTFILE), accepts
multipart POSTs with the fields "login", "pass" and the file "pkg",
stores the file under STOREDIR with the login and password it was sent
with in STOREDIR/request.txt, and answers "Received <name> from <login>".
A request without all three parts gets status 400. Stops after one
successful upload or when stopped by the test.

usage: upload_server.py PORTFILE STOREDIR [N_UPLOADS]
"""
import email.parser
import email.policy
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        head = "Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            head.encode() + body)
        fields, fname, data = {}, None, None
        for part in msg.iter_parts() if msg.is_multipart() else []:
            name = part.get_param("name", header="content-disposition")
            if name == "pkg":
                fname = part.get_filename()
                data = part.get_payload(decode=True)
            elif name:
                fields[name] = part.get_payload(decode=True).decode()
        if not fields.get("login") or not fields.get("pass") or fname is None:
            self.send_response(400)
            self.end_headers()
            return
        store = self.server.store
        with open(os.path.join(store, os.path.basename(fname)), "wb") as f:
            f.write(data)
        with open(os.path.join(store, "request.txt"), "a") as f:
            f.write("%s %s %s %s\n" % (self.path, fields["login"], fields["pass"],
                                       os.path.basename(fname)))
        reply = ("Received %s from %s" % (os.path.basename(fname), fields["login"])).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        self.server.uploads += 1


def main():
    portfile, store = sys.argv[1], sys.argv[2]
    wanted = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.store, server.uploads = store, 0
    server.timeout = 30
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, portfile)
    while server.uploads < wanted:
        server.handle_request()


if __name__ == "__main__":
    main()
