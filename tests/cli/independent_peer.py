#!/usr/bin/env python3
"""A stand-alone HTTPS peer that speaks the photo service's JSON, written only from the wire rules
and sharing no code with the dev service: it shows that the client works with any such server.

    independent_peer.py WORK_DIR   -> prints "ca PATH" and "port N", then serves until killed
"""
import http.server
import json
import os
import ssl
import subprocess
import sys

USER, PASSWORD, TOKEN = "peer@example.com", "peer-pass", "peer-token-1"
DATE = "2024-03-01T09:15:00+02:00"
EVENTS = [
    {"EtkinlikId": 41, "EtkinlikSahibiId": 5, "EtkinlikBaslik": "Peer Gala", "EtkinlikBaslangicTarihi": DATE,
     "EtkinlikBitisTarihi": "2024-03-01", "YuklenenResimSayisi": 12, "EtkinlikDizini": "p/41",
     "Kredi": 1.5e1, "Karekod": "https://peer.example/#/41", "AdSoyad": "Peer Owner"},
    {"EtkinlikId": 42, "EtkinlikSahibiId": 5, "EtkinlikBaslik": "Kır Düğünü", "EtkinlikBaslangicTarihi": DATE,
     "EtkinlikBitisTarihi": DATE, "YuklenenResimSayisi": 0, "EtkinlikDizini": "p/42", "Kredi": 0.0,
     "Karekod": "https://peer.example/#/42", "AdSoyad": "Peer Owner"},
]


def make_certificates(work):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=work, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=independent peer CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, text, as_json_string=False):
        # Both forms the client must accept: the record's text as text/plain, or that text as a
        # JSON string under application/json.
        if as_json_string:
            body, kind = json.dumps(text, ensure_ascii=False).encode(), "application/json; charset=utf-8"
        else:
            body, kind = text.encode(), "text/plain; charset=utf-8"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        request = json.loads(self.rfile.read(length) or b"{}")
        if self.path != "/v1/kullanici/login" or self.headers.get("Content-Type") != "application/json; charset=utf-8":
            return self.answer(400, json.dumps({"SonGuncellenmeZamani": DATE, "BasariDurumu": False, "Mesaj": "bad"}))
        if request.get("eposta") == USER and request.get("sifre") == PASSWORD:
            record = {"id": 9, "Token": TOKEN, "SonGuncellenmeZamani": DATE, "EPosta": USER, "YetkiList": None,
                      "BasariDurumu": True, "Mesaj": "ok"}
        else:
            record = {"SonGuncellenmeZamani": DATE, "BasariDurumu": False, "Mesaj": "wrong"}
        self.answer(200, json.dumps(record, ensure_ascii=False))

    def do_GET(self):
        if self.path != "/v1/etkinlik?EtkinlikDurumId=4" or self.headers.get("AUTH_TOKEN") != TOKEN:
            return self.answer(401, json.dumps({"BasariDurumu": False, "Mesaj": "token"}))
        listing = {"ToplamKayitSayisi": len(EVENTS), "Veri": EVENTS}
        self.answer(200, json.dumps(listing, ensure_ascii=False), as_json_string=True)

    def log_message(self, *args):
        pass


def main():
    work = sys.argv[1]
    make_certificates(work)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ca", os.path.join(work, "ca.pem"), flush=True)
    print("port", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
