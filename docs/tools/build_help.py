#!/usr/bin/env python3
"""Builds the program's help pages from docs/help/ (pages in a small Markdown) and the type catalogue.

    build_help.py <docs/help folder> <catalogue JSON> <output folder>

writes <output>/eng/help/ and <output>/rus/help/: one HTML page per source page, a page per object kind
(from the catalogue: its ways of being made, their parameters, units and the text form), the list of
kinds, and the tables the help window reads: topics.txt, contents.txt, index.txt and ui.txt.
"""
import html
import json
import os
import re
import sys

LANGUAGES = {"en": "eng", "ru": "rus"}

WORDS = {
    "en": {"kinds": "Object kinds", "kind": "Kind", "keyword": "Keyword", "ways": "Ways of making it",
           "position": "Position", "units": "Units", "words": "Words", "key": "Key parameter",
           "default": "Default", "children": "Made with the children (dotted names)", "form": "Text form",
           "any": "any kind", "list": "list of", "existing": "an existing", "flag": "flag", "code": "type code",
           "none": "—", "contents": "Contents", "see": "See also",
           "intro": "Every kind of object the program knows, as its type catalogue gives it. The keyword is the "
                    "word that begins a declaration in the text form; a way of making is the word after the "
                    "equals sign."},
    "ru": {"kinds": "Виды объектов", "kind": "Вид", "keyword": "Ключевое слово", "ways": "Способы задания",
           "position": "Позиция", "units": "Единицы", "words": "Слова", "key": "Ключевой параметр",
           "default": "По умолчанию", "children": "Создаётся с дочерними объектами (имена через точку)",
           "form": "Текстовая форма", "any": "любой вид", "list": "список", "existing": "существующий",
           "flag": "флаг", "code": "код типа", "none": "—", "contents": "Содержание", "see": "См. также",
           "intro": "Все виды объектов, которые знает программа, по её каталогу типов. Ключевое слово начинает "
                    "объявление в текстовой форме; способ задания — слово после знака равенства."},
}


def slug(text):
    s = re.sub(r"[^\w]+", "-", text.strip().lower(), flags=re.UNICODE).strip("-")
    return s or "section"


def page_file(target):
    """A link target of the sources ("window", "window#menus", "kind:body") as a file name."""
    name, _, anchor = target.partition("#")
    if name.startswith("kind:"):
        name = "kind-" + name[5:]
    if not name.endswith(".html"):
        name += ".html"
    return name + ("#" + anchor if anchor else "")


def inline(text):
    out = []
    pos = 0
    pattern = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\(([^)\s]+)\)")
    for m in pattern.finditer(text):
        out.append(html.escape(text[pos:m.start()], quote=False))
        if m.group(1) is not None:
            out.append("<code>" + html.escape(m.group(1), quote=False) + "</code>")
        elif m.group(2) is not None:
            out.append("<b>" + inline(m.group(2)) + "</b>")
        else:
            out.append('<a href="%s">%s</a>' % (html.escape(page_file(m.group(4))), inline(m.group(3))))
        pos = m.end()
    out.append(html.escape(text[pos:], quote=False))
    return "".join(out)


def markdown(lines):
    """The body of a page, its title, its headings (text, anchor) and its index terms."""
    body, headings, terms = [], [], []
    title = ""
    i = 0
    para = []

    def flush():
        if para:
            body.append("<p>" + inline(" ".join(para)) + "</p>")
            para.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if stripped.startswith("%index "):
            terms.extend(t.strip() for t in stripped[7:].split(";") if t.strip())
            i += 1
            continue
        if not stripped:
            flush()
            i += 1
            continue
        m = re.match(r"^(#{1,3})\s+(.*?)(?:\s*\{#([\w-]+)\})?\s*$", line)
        if m:
            flush()
            level = len(m.group(1))
            text = m.group(2)
            anchor = m.group(3) or slug(text)
            if level == 1 and not title:
                title = text
            headings.append((text, anchor, level))
            body.append('<h%d><a name="%s"></a>%s</h%d>' % (level, anchor, inline(text), level))
            i += 1
            continue
        if stripped.startswith("```"):
            flush()
            i += 1
            code = []
            while i < len(lines) and not lines[i].strip().startswith("```"):
                code.append(lines[i].rstrip("\n"))
                i += 1
            i += 1
            body.append("<pre>" + html.escape("\n".join(code), quote=False) + "</pre>")
            continue
        if stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            out = ['<table border="1" cellspacing="0" cellpadding="3">']
            for r, cells in enumerate(rows):
                tag = "th" if r == 0 else "td"
                out.append("<tr>" + "".join("<%s>%s</%s>" % (tag, inline(c), tag) for c in cells) + "</tr>")
            out.append("</table>")
            body.append("".join(out))
            continue
        bullet = re.match(r"^(- |\d+\. )", stripped)
        if bullet:
            flush()
            ordered = stripped[0].isdigit()
            items = []
            while i < len(lines):
                s = lines[i].rstrip("\n")
                b = re.match(r"^\s*(- |\d+\. )(.*)$", s)
                if b and (b.group(1)[0].isdigit()) == ordered and not s.startswith("    "):
                    items.append(b.group(2))
                elif s.strip() and s.startswith("  ") and items:
                    items[-1] += " " + s.strip()
                else:
                    break
                i += 1
            tag = "ol" if ordered else "ul"
            body.append("<%s>%s</%s>" % (tag, "".join("<li>" + inline(t) + "</li>" for t in items), tag))
            continue
        para.append(stripped)
        i += 1
    flush()
    return "\n".join(body), title, headings, terms


def document(title, body, lang):
    return ('<!DOCTYPE html>\n<html lang="%s"><head><meta charset="utf-8"><title>%s</title></head>\n<body>\n%s\n'
            '</body></html>\n' % (lang, html.escape(title, quote=False), body))


def kind_text(kind, w):
    form, keyword = kind.get("form"), kind.get("kind", "")
    ref = ('<a href="kind-%s.html"><code>%s</code></a>' % (html.escape(keyword), html.escape(keyword))) if keyword else ""
    if form == "any":
        return w["any"]
    if form == "flag":
        return w["flag"]
    if form == "list":
        return w["list"] + " " + (ref or w["any"])
    if form == "existing":
        return w["existing"] + " " + (ref or w["any"])
    return ref or w["any"]


def cell(text):
    return text if text else "—"


def code_words(words):
    return ", ".join("<code>%s</code>" % html.escape(x) for x in words)


def kind_page(kind, lang, known):
    w = WORDS[lang]
    keyword = kind["keyword"]
    caption = kind["caption"][lang] or kind["caption"]["en"] or keyword
    out = ['<h1><a name="top"></a>%s <code>%s</code></h1>' % (html.escape(caption), html.escape(keyword))]
    out.append("<p>%s: <code>%s</code>; %s %d.</p>" % (w["keyword"], html.escape(keyword), w["code"], kind["code"]))
    if kind["methods"]:
        out.append("<h2>%s</h2><ul>" % w["ways"])
        for m in kind["methods"]:
            mc = m["caption"][lang] or m["caption"]["en"]
            out.append('<li><a href="#m-%s"><code>%s</code></a>%s</li>' % (
                slug(m["keyword"]), html.escape(m["keyword"]), (" — " + html.escape(mc)) if mc else ""))
        out.append("</ul>")
    for m in kind["methods"]:
        mc = m["caption"][lang] or m["caption"]["en"]
        out.append('<h2><a name="m-%s"></a><code>%s = %s(…)</code></h2>' % (slug(m["keyword"]), html.escape(keyword), html.escape(m["keyword"])))
        if mc:
            out.append("<p>%s</p>" % html.escape(mc))
        n = len(m["params"])
        form = "%s name=%s(%s);" % (keyword, m["keyword"], ", ".join("p%d" % (k + 1) for k in range(n)))
        out.append("<p>%s: <code>%s</code></p>" % (w["form"], html.escape(form)))
        if n:
            out.append('<table border="1" cellspacing="0" cellpadding="3"><tr><th>%s</th><th>%s</th><th>%s</th><th>%s</th></tr>' % (
                w["position"], w["kind"], w["units"], w["words"]))
            for k, p in enumerate(m["params"]):
                label = p["label"][lang] or p["label"]["en"]
                out.append("<tr><td>p%d %s</td><td>%s</td><td>%s</td><td>%s</td></tr>" % (
                    k + 1, html.escape(label), kind_text(p["kind"], w), html.escape(cell(p["units"])), cell(code_words(p["words"]))))
            out.append("</table>")
        if m["keys"]:
            out.append('<table border="1" cellspacing="0" cellpadding="3"><tr><th>%s</th><th>%s</th><th>%s</th><th>%s</th><th>%s</th></tr>' % (
                w["key"], w["kind"], w["units"], w["default"], w["words"]))
            for k in m["keys"]:
                out.append("<tr><td><code>%s</code></td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>" % (
                    html.escape(k["keyword"]), kind_text(k["kind"], w), html.escape(cell(k["units"])),
                    html.escape(cell(k["default"])), cell(code_words(k["words"]))))
            out.append("</table>")
        if m["children"]:
            out.append("<p>%s: %s.</p>" % (w["children"], ", ".join(
                "<code>%s</code>" % html.escape(c["name"]) + (" (%s)" % kind_text({"form": "kind", "kind": c["kind"]}, w) if c["kind"] in known else "")
                for c in m["children"])))
    out.append('<p>%s: <a href="kinds.html">%s</a>, <a href="textform.html">%s</a>.</p>' % (
        w["see"], w["kinds"], "text form" if lang == "en" else "текстовая форма"))
    return document("%s (%s)" % (caption, keyword), "\n".join(out), lang), caption


def build(source, catalogue, output):
    with open(catalogue, encoding="utf-8") as f:
        kinds = [k for k in json.load(f)["kinds"] if k["keyword"]]
    known = {k["keyword"] for k in kinds}
    # Topic table of the dialogs and menus: topic, page (language-independent).
    table = []
    with open(os.path.join(source, "topics.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                topic, target = line.split()[:2]
                table.append((topic, target))
    for lang, folder in LANGUAGES.items():
        w = WORDS[lang]
        out = os.path.join(output, folder, "help")
        os.makedirs(out, exist_ok=True)
        # Pages of an earlier build that are no longer made go.
        for old in os.listdir(out):
            if old.endswith((".html", ".txt")):
                os.remove(os.path.join(out, old))
        pages = {}
        index = []
        src = os.path.join(source, lang)
        for name in sorted(os.listdir(src)):
            if not name.endswith(".md"):
                continue
            with open(os.path.join(src, name), encoding="utf-8") as f:
                body, title, headings, terms = markdown(f.readlines())
            page = name[:-3] + ".html"
            pages[page] = title
            _write(os.path.join(out, page), document(title, body, lang))
            for text, anchor, level in headings:
                index.append((re.sub(r"[`*]", "", text), page if level == 1 else page + "#" + anchor))
            for t in terms:
                index.append((t, page))
        # The kinds.
        listing = ["<h1>%s</h1><p>%s</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>%s</th><th>%s</th></tr>" % (
            w["kinds"], html.escape(w["intro"]), w["keyword"], w["kind"])]
        kind_titles = []
        for k in sorted(kinds, key=lambda k: k["keyword"].lower()):
            text, caption = kind_page(k, lang, known)
            page = "kind-%s.html" % k["keyword"]
            _write(os.path.join(out, page), text)
            pages[page] = caption
            kind_titles.append((page, "%s (%s)" % (caption, k["keyword"])))
            listing.append('<tr><td><a href="%s"><code>%s</code></a></td><td>%s</td></tr>' % (page, html.escape(k["keyword"]), html.escape(caption)))
            index.append((k["keyword"], page))
            if caption != k["keyword"]:
                index.append((caption, page))
        listing.append("</table>")
        _write(os.path.join(out, "kinds.html"), document(w["kinds"], "\n".join(listing), lang))
        pages["kinds.html"] = w["kinds"]
        # Topics.
        topics = {}
        for topic, target in table:
            topics.setdefault(topic.lower(), page_file(target))
        for k in kinds:
            page = "kind-%s.html" % k["keyword"]
            if k["topic"]:
                topics.setdefault(k["topic"][3:].lower(), page)
            for m in k["methods"]:
                if m["topic"]:
                    topics.setdefault(m["topic"][3:].lower(), page + "#m-" + slug(m["keyword"]))
        _write(os.path.join(out, "topics.txt"), "".join("%s\t%s\n" % (t, p) for t, p in sorted(topics.items())))
        # Contents.
        lines = []
        with open(os.path.join(src, "contents.txt"), encoding="utf-8") as f:
            for raw in f:
                if not raw.strip() or raw.lstrip().startswith("#"):
                    continue
                depth = (len(raw) - len(raw.lstrip(" "))) // 2
                name = raw.strip()
                if name == "@kinds":
                    lines.append("\t" * depth + "kinds.html\t" + w["kinds"])
                    for page, title in kind_titles:
                        lines.append("\t" * (depth + 1) + page + "\t" + title)
                    continue
                page = page_file(name)
                if page not in pages:
                    sys.exit("contents.txt (%s) names no page: %s" % (lang, name))
                lines.append("\t" * depth + page + "\t" + pages[page])
        _write(os.path.join(out, "contents.txt"), "\n".join(lines) + "\n")
        _write(os.path.join(out, "index.txt"), "".join("%s\t%s\n" % (t, p) for t, p in sorted(set(index), key=lambda e: e[0].lower())))
        with open(os.path.join(src, "ui.txt"), encoding="utf-8") as f:
            _write(os.path.join(out, "ui.txt"), f.read())


def _write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2], sys.argv[3])
