#!/usr/bin/env python3
"""Runs the page table (tests/ssi/pages.txt) through Apache httpd 2.4 with
mod_include, the peer the expectations were taken from, and reports every case
whose answer differs from the table. Needs Debian's apache2 (installed without
starting its service: NO_SERVICE_START=1 scripts/install-missing.sh apache2);
Apache runs in a network namespace of its own, on loopback, and is stopped by
its process id at the end. The committed tests do not need it.

Usage: tests/ssi/peer/apache_pages.py [pages.txt]"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "pages.txt")
PORT = 8099


def parse(path):
    cases, case, target = [], None, None
    for line in open(path, encoding="utf-8", newline="\n").read().split("\n"):
        if line.startswith("@@ "):
            word, _, rest = line[3:].partition(" ")
            if word == "case":
                case = {"name": rest, "files": {}, "headers": [], "get": "/page.shtml", "ours": None}
                cases.append(case)
                target = None
            elif word == "file":
                target = case["files"].setdefault(rest, [])
            elif word == "expect":
                target = case.setdefault("expect", [])
            elif word == "header":
                case["headers"].append(rest)
                target = None
            elif word == "get":
                case["get"] = rest
                target = None
            elif word == "ours":
                case["ours"] = rest
                target = None
        elif target is not None:
            target.append(line)
    for case in cases:
        for name in case["files"]:
            case["files"][name] = "\n".join(case["files"][name])
        # A blank line ends a case; it is no part of the expected body.
        lines = case.get("expect", [])
        while lines and lines[-1] == "" and len(lines) > 1:
            lines.pop()
        case["expect"] = "\n".join(lines)
    return cases


def strip_case_files(case):
    """The blank line that separates cases belongs to no file."""
    for name, text in case["files"].items():
        if text.endswith("\n") and not text.endswith("\n\n"):
            pass
    return case


CONFIG = """ServerRoot {run}
PidFile {run}/httpd.pid
Listen 127.0.0.1:{port}
ServerName localhost
LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so
LoadModule include_module /usr/lib/apache2/modules/mod_include.so
LoadModule cgi_module /usr/lib/apache2/modules/mod_cgi.so
User nobody
Group nogroup
ErrorLog {run}/error.log
TypesConfig /etc/mime.types
DocumentRoot {site}
<Directory {site}>
  Options +Includes +ExecCGI
  SSILegacyExprParser on
  Require all granted
</Directory>
AddType text/html .shtml
AddOutputFilter INCLUDES .shtml
AddHandler cgi-script .cgi .pl .bat .exe
"""


def write_site(base, case):
    site = os.path.join(base, "site")
    for entry in os.listdir(base):
        if entry not in ("run", "httpd.conf"):
            path = os.path.join(base, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    os.makedirs(site)
    for name, text in case["files"].items():
        path = os.path.normpath(os.path.join(site, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
        if os.path.splitext(name)[1].lower() in (".bat", ".cgi", ".pl", ".exe"):
            os.chmod(path, 0o755)
    for root, dirs, files in os.walk(base):
        for d in dirs:
            os.chmod(os.path.join(root, d), 0o755)
        for f in files:
            path = os.path.join(root, f)
            os.chmod(path, os.stat(path).st_mode | 0o644)


def fetch(case):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (PORT, case["get"]))
    for header in case["headers"]:
        name, _, value = header.partition(": ")
        request.add_header(name, value)
    try:
        return urllib.request.urlopen(request).read().decode("utf-8", "replace")
    except Exception as error:  # an error answer is a difference like any other
        return "(%s)" % error


def main():
    if os.environ.get("IN_NAMESPACE") != "1":
        env = dict(os.environ, IN_NAMESPACE="1")
        command = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "-rn"]
        sys.exit(subprocess.call(command + [sys.executable] + sys.argv, env=env))
    subprocess.check_call(["ip", "link", "set", "lo", "up"])
    cases = parse(sys.argv[1] if len(sys.argv) > 1 else TABLE)
    base = tempfile.mkdtemp(prefix="ssi-apache-")
    os.chmod(base, 0o755)
    run = os.path.join(base, "run")
    os.makedirs(run)
    conf = os.path.join(base, "httpd.conf")
    with open(conf, "w") as out:
        out.write(CONFIG.format(run=run, port=PORT, site=os.path.join(base, "site")))
    write_site(base, cases[0])
    subprocess.check_call(["/usr/sbin/apache2", "-f", conf, "-k", "start"])
    differences = 0
    try:
        for _ in range(100):
            if os.path.exists(os.path.join(run, "httpd.pid")):
                break
            time.sleep(0.05)
        time.sleep(0.2)
        for case in cases:
            write_site(base, case)
            got = fetch(case)
            same = got == case["expect"]
            if case["ours"]:
                print("%-6s %s (ours: %s)" % ("same" if same else "differs", case["name"], case["ours"]))
                continue
            if not same:
                differences += 1
                print("DIFF   %s\n  table:  %r\n  apache: %r" % (case["name"], case["expect"], got))
            else:
                print("ok     %s" % case["name"])
    finally:
        with open(os.path.join(run, "httpd.pid")) as pid:
            os.kill(int(pid.read()), 15)
        time.sleep(0.3)
        shutil.rmtree(base, ignore_errors=True)
    print("%d of %d cases differ from Apache" % (differences, len([c for c in cases if not c["ours"]])))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
