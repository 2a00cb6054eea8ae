#!/usr/bin/env python3
"""Builds the package server's static tree (docs/package-server.md) from a
folder of packages, databases, collections and add-ons.

    make-package-tree.py SOURCE TARGET [--latest VERSION | --message TEXT]

SOURCE may hold:
  functions/   package files: NAME.spk, or NAME.zip holding NAME/NAME.spk
  dbs/         databases: NAME.idx and NAME.bin, perhaps NAME.cb or NAME.pdf
               (the codebook) and NAME.about (a one-line description)
  data/        collections: one folder per collection, perhaps NAME.about
  scripts/     script collections: one folder per collection
  addons/      add-on packages: one folder per add-on, NAME/NAME.spk ...
  categories.txt  package categories, "C<number> <name>" lines, and for each
               category a line "<number> <package> <package> ..."

TARGET is made (or refreshed) with the listings, the downloads and the
manifest SHA256SUMS. Only Python's standard library is used.
"""
import argparse
import gzip
import hashlib
import io
import os
import re
import shutil
import sys
import tarfile
import time
import xml.etree.ElementTree as ET
import zipfile

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
NAME_RE = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._+-]*$")


def check_name(name):
    if not NAME_RE.match(name) or ".." in name or len(name) > 31:
        sys.exit("make-package-tree: '%s' is not a plain file name" % name)


def file_line(path, name):
    """The listing's file line: size, a word, then the modification time."""
    t = time.localtime(os.path.getmtime(path))
    return "%d bytes %s %2d %02d:%02d:%02d %d %s" % (
        os.path.getsize(path), MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_hour, t.tm_min,
        t.tm_sec, t.tm_year, name)


def text_line(text):
    return "  " + " ".join(text.split())


def about(path, fallback):
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            line = f.readline().strip()
            if line:
                return line
    return fallback


def package_header(data):
    root = ET.fromstring(data)
    def text(tag):
        el = root.find(tag)
        return (el.text or "").strip() if el is not None else ""
    deps = [(p.text or "").strip() for p in root.findall("depends/package")]
    return {
        "name": root.get("name", ""),
        "version": root.get("version", ""),
        "summary": text("description"),
        "author": text("author"),
        "depends": [d for d in deps if d],
    }


def read_package(path):
    name = os.path.basename(path)[:-4]
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            data = z.read("%s/%s.spk" % (name, name))
    else:
        with open(path, "rb") as f:
            data = f.read()
    h = package_header(data)
    if h["name"] != name:
        sys.exit("make-package-tree: %s holds the package '%s'" % (path, h["name"]))
    return h


def copy(src, dst):
    shutil.copyfile(src, dst)
    shutil.copystat(src, dst)


def build_functions(src, out):
    lines = []
    folder = os.path.join(src, "functions")
    for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not (f.endswith(".spk") or f.endswith(".zip")):
            continue
        check_name(f)
        path = os.path.join(folder, f)
        h = read_package(path)
        copy(path, os.path.join(out, "functions", f))
        lines += [file_line(path, f), text_line(h["summary"]), text_line(h["version"]),
                  text_line(h["author"])]
        if h["depends"]:
            lines.append("# depends(%s) %s" % (h["name"], " ".join(h["depends"])))
    write_text(os.path.join(out, "functions", "index.txt"), lines)
    return lines


def build_categories(src, out, listing):
    cats = os.path.join(src, "categories.txt")
    if not os.path.isfile(cats):
        return
    heads, members = [], {}
    with open(cats, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("C"):
                heads.append(line.strip())
            elif line.strip():
                num, *names = line.split()
                members[int(num)] = set(names)
    write_text(os.path.join(out, "functions", "categories.txt"), heads)
    for num, names in members.items():
        write_text(os.path.join(out, "functions", "index-%d.txt" % num),
                   filter_listing(listing, names))


def filter_listing(lines, names):
    out, keep = [], False
    for line in lines:
        m = re.match(r"^\S+ \S+ \w{3} +\d+ \S+ \d{4} (\S+)$", line)
        if m:
            keep = m.group(1)[:-4] in names
        if keep:
            out.append(line)
    return out


def make_ggz(base, dest):
    """A database as one gzip stream: a 100-byte header of lengths, then
    the index, the data and the codebook."""
    parts = [open(base + ".idx", "rb").read(), open(base + ".bin", "rb").read()]
    header = "%d\n%d\n" % (len(parts[0]), len(parts[1]))
    for ext in (".pdf", ".cb"):
        if os.path.isfile(base + ext):
            book = open(base + ext, "rb").read()
            parts.append(book)
            header += "%d\n%s\n" % (len(book), ext)
            break
    head = header.encode().ljust(100, b"\0")
    with gzip.open(dest, "wb") as g:
        g.write(head)
        for p in parts:
            g.write(p)


def build_dbs(src, out):
    lines = []
    folder = os.path.join(src, "dbs")
    for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not f.endswith(".bin"):
            continue
        name = f[:-4]
        check_name(name)
        base = os.path.join(folder, name)
        make_ggz(base, os.path.join(out, "dbs", name + ".ggz"))
        for ext in (".idx", ".bin"):
            copy(base + ext, os.path.join(out, "dbs", name + ext))
        lines += [file_line(base + ".bin", f), text_line(about(base + ".about", name))]
    write_text(os.path.join(out, "dbs", "index.txt"), lines)


def tar_folders(dest, members):
    """A .tar.gz of (path on disk, name in the archive) folders."""
    with tarfile.open(dest, "w:gz", format=tarfile.PAX_FORMAT) as t:
        for path, arcname in members:
            t.add(path, arcname=arcname, filter=plain_member)


def plain_member(info):
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    return info if (info.isfile() or info.isdir()) else None


def build_collections(src, out):
    lines = []
    for kind in ("data", "scripts"):
        folder = os.path.join(src, kind)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            path = os.path.join(folder, name)
            if not os.path.isdir(path):
                continue
            check_name(name)
            dest = os.path.join(out, "data", name + ".tar.gz")
            tar_folders(dest, [(path, "%s/%s" % (kind, name))])
            lines += [file_line(dest, name + ".tar.gz"),
                      text_line(about(path + ".about", name))]
    write_text(os.path.join(out, "data", "index.txt"), lines)


def build_addons(src, out):
    folder = os.path.join(src, "addons")
    if not os.path.isdir(folder):
        return
    members = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            check_name(name)
            members.append((path, "functions/" + name))
    tar_folders(os.path.join(out, "addons", "addons.tar.gz"), members)


def version_number(text):
    m = re.match(r"^(\d{4})([a-z])", text)
    if m and int(m.group(1)) >= 2015:
        return int(m.group(1)) * 10 + ord(m.group(2)) - ord("a") + 1
    m = re.match(r"^(\d+)\.(\d+)(?:\.(\d+))?", text)
    if m:
        return int(m.group(1)) * 10000 + int(m.group(2)) * 100 + int(m.group(3) or 0)
    sys.exit("make-package-tree: '%s' is not a version" % text)


def write_text(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


def write_manifest(out):
    rows = []
    for top, _, files in os.walk(out):
        for f in files:
            path = os.path.join(top, f)
            rel = os.path.relpath(path, out).replace(os.sep, "/")
            if rel == "SHA256SUMS":
                continue
            with open(path, "rb") as fh:
                digest = hashlib.sha256(fh.read()).hexdigest()
            rows.append("%s %d %s" % (digest, os.path.getsize(path), rel))
    write_text(os.path.join(out, "SHA256SUMS"), sorted(rows, key=lambda r: r.split()[2]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("source")
    ap.add_argument("target")
    g = ap.add_mutually_exclusive_group()
    g.add_argument("--latest", help="the latest program version, e.g. 2026c")
    g.add_argument("--message", help="a message for the update check")
    a = ap.parse_args()
    for sub in ("functions", "dbs", "data", "addons"):
        os.makedirs(os.path.join(a.target, sub), exist_ok=True)
    listing = build_functions(a.source, a.target)
    build_categories(a.source, a.target, listing)
    build_dbs(a.source, a.target)
    build_collections(a.source, a.target)
    build_addons(a.source, a.target)
    if a.latest:
        write_text(os.path.join(a.target, "update.txt"),
                   ["server-latest: %d" % version_number(a.latest)])
    elif a.message:
        write_text(os.path.join(a.target, "update.txt"), ["message: " + a.message])
    write_manifest(a.target)


if __name__ == "__main__":
    main()
