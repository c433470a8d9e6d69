#!/usr/bin/env python3
"""Checks the built help pages.

    check_help.py <source folder> <program folder> <catalogue JSON>

- every help topic the sources ask for ("::/name.htm" in any source file of the program) and every topic
  of an object kind and of its ways (from the catalogue, as the program makes them) has a page in both
  languages, and the page and its anchor exist;
- every link of every page, every line of the contents and of the index leads to a page that exists and,
  with an anchor, to an anchor of that page;
- both languages have the same pages.
Prints what is wrong and exits 1; 0 when all is well.
"""
import json
import os
import re
import sys

LANGUAGE_FOLDERS = ("eng", "rus")
SKIP = {"build", "tests", "bench", ".git", "docs"}
TOPIC = re.compile(r"::/([A-Za-z0-9_]+\.htm)\b")


def asked_topics(source):
    """topic (lower case) -> a place that asks for it."""
    found = {}
    for root, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith("build")] if root == source else dirs
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for m in TOPIC.finditer(line):
                        found.setdefault(m.group(1).lower(), "%s:%d" % (os.path.relpath(path, source), number))
    return found


def anchors_of(path, cache):
    if path not in cache:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        cache[path] = (set(re.findall(r'<a name="([^"]+)"', text)) | set(re.findall(r' id="([^"]+)"', text)),
                       re.findall(r'<a href="([^"]+)"', text))
    return cache[path]


def check_target(folder, target, where, cache, errors):
    name, _, anchor = target.partition("#")
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        errors.append("%s: no page %s" % (where, name))
        return
    if anchor and anchor not in anchors_of(path, cache)[0]:
        errors.append("%s: no anchor %s in %s" % (where, anchor, name))


def read_table(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").lstrip("\t").split("\t") for line in f if line.strip()]


def main(source, program, catalogue):
    errors = []
    asked = asked_topics(source)
    with open(catalogue, encoding="utf-8") as f:
        for kind in json.load(f)["kinds"]:
            for topic in [kind["topic"]] + [m["topic"] for m in kind["methods"]]:
                if topic:
                    asked.setdefault(topic[3:].lower(), "the kind " + kind["keyword"])
    pages = {}
    for lang in LANGUAGE_FOLDERS:
        folder = os.path.join(program, lang, "help")
        if not os.path.isdir(folder):
            errors.append("no help folder " + folder)
            continue
        cache = {}
        topics = {row[0].lower(): row[1] for row in read_table(os.path.join(folder, "topics.txt"))}
        for topic, place in sorted(asked.items()):
            if topic not in topics:
                errors.append("%s: the topic %s (asked for at %s) has no page" % (lang, topic, place))
        for topic, target in topics.items():
            check_target(folder, target, "%s topics.txt %s" % (lang, topic), cache, errors)
        for table in ("contents.txt", "index.txt"):
            for row in read_table(os.path.join(folder, table)):
                check_target(folder, row[1] if table == "index.txt" else row[0], "%s %s %s" % (lang, table, row), cache, errors)
        names = sorted(n for n in os.listdir(folder) if n.endswith(".html"))
        pages[lang] = names
        for name in names:
            for href in anchors_of(os.path.join(folder, name), cache)[1]:
                if re.match(r"^[a-z]+:", href):
                    errors.append("%s %s: a link out of the help: %s" % (lang, name, href))
                    continue
                target = name + href if href.startswith("#") else href
                check_target(folder, target, "%s %s" % (lang, name), cache, errors)
    if len(pages) == 2 and pages["eng"] != pages["rus"]:
        errors.append("the languages have other pages: %s" % sorted(set(pages["eng"]) ^ set(pages["rus"])))
    for e in errors:
        print(e)
    print("%d topics asked for, %d pages per language, %d faults" % (len(asked), len(pages.get("eng", [])), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
