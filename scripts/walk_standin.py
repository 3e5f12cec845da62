#!/usr/bin/env python3
"""A stand-in of the makers' web service for walking the application by hand.

    scripts/walk_standin.py serve PORT LOG     answers the service's paths on 127.0.0.1:PORT and appends
                                              every request to LOG, one JSON object per line
    scripts/walk_standin.py check LOG          lists the uploads in LOG that carry a value the
                                              application did not read; exits 1 when there is one

Point a build at it with -DVANTREL_API_BASE_URL=http://127.0.0.1:PORT (docs/developer_aids.md). Any
user name and password sign in. The answers are the plausible ones the tests' fake service gives; an
unknown path answers 404, as a missing page of the real service would.
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROUTES = {
    ("POST", "/api/account.php", "login"): {"ok": True, "token": "walk-token", "user": {"username": "promeneur"}},
    ("GET", "/api/account.php", "me"): {"ok": True, "user": {"username": "promeneur"}},
    ("POST", "/api/account.php", "logout"): {"ok": True},
    ("GET", "/api/account.php", "discord-oauth-url"): {"ok": False, "error": "Discord indisponible ici"},
    ("GET", "/api/account.php", "discord-poll"): {"ready": False},
    ("GET", "/api/account.php", "my-benchmarks"): {"ok": True, "success": True, "items": []},
    ("POST", "/api/account.php", "submit-benchmark"): {"ok": True, "compare_url": "http://127.0.0.1/compare/1"},
    ("POST", "/api/account.php", "delete-benchmark"): {"ok": True},
    ("POST", "/api/heartbeat.php", None): {"ok": True, "online": 1},
    ("POST", "/api/app-usage.php", None): {"ok": True},
    ("POST", "/api/feedback.php", None): {"ok": True},
    ("GET", "/api/feedback.php", "prompt-active"): {"ok": True, "prompt": None},
    ("GET", "/api/notifications.php", "list"): {
        "ok": True,
        "items": [{"id": 1, "title": "Bienvenue", "body": "Notification du service local.", "read": False}],
    },
    ("POST", "/api/notifications.php", "read"): {"ok": True},
    ("POST", "/api/ai.php", "chat"): {"ok": True, "response": "Réponse du service local."},
    ("POST", "/api/speedtest.php", None): {"success": True, "message": "ok"},
    ("GET", "/api/speedtest.php", None): {"success": True, "entries": []},
}

# What an unread reading looks like once it has left the application: its error text, or the zero a
# number defaults to.
UNREAD_WORDS = ("lecture impossible", "impossible", "inconnu", "non lu", "unknown", "n/a")
MEASURED_FIELDS = ("ramInstalledGb", "ramFrequencyMhz", "maxCpuTemp", "maxGpuTemp")


class Handler(BaseHTTPRequestHandler):
    log_path = ""

    def _answer(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": url.path, "query": query, "body": body},
                                 ensure_ascii=False) + "\n")
        action = (query.get("action") or [None])[0]
        reply = ROUTES.get((self.command, url.path, action), ROUTES.get((self.command, url.path, None)))
        status = 200 if reply is not None else 404
        data = json.dumps(reply if reply is not None else {"ok": False, "error": "Not found"}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = _answer
    do_POST = _answer

    def log_message(self, *args):
        pass


def unread_values(value, where=""):
    """Paths of the values in an upload that read as unread."""
    found = []
    if isinstance(value, dict):
        for key, inner in value.items():
            found += unread_values(inner, f"{where}.{key}" if where else key)
            if key in MEASURED_FIELDS and isinstance(inner, (int, float)) and inner == 0:
                found.append(f"{where}.{key}" if where else key)
    elif isinstance(value, list):
        for i, inner in enumerate(value):
            found += unread_values(inner, f"{where}[{i}]")
    elif isinstance(value, str) and any(word in value.lower() for word in UNREAD_WORDS):
        found.append(f"{where} = {value!r}")
    return found


def check(log_path):
    uploads = faults = 0
    with open(log_path, encoding="utf-8") as log:
        for line in log:
            request = json.loads(line)
            if request["method"] != "POST" or not request["body"]:
                continue
            try:
                body = json.loads(request["body"])
            except ValueError:
                continue
            if "submit-benchmark" in (request["query"].get("action") or []) or request["path"].endswith(
                    "speedtest.php"):
                uploads += 1
                for path in unread_values(body):
                    faults += 1
                    print(f"{request['path']}: unread value {path}")
    print(f"{uploads} uploads, {faults} unread values")
    return 1 if faults else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "serve":
        Handler.log_path = sys.argv[3]
        ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), Handler).serve_forever()
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
