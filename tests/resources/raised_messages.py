#!/usr/bin/env python3
"""Every message the program's sources raise on the desk must have its text in every language.

The sources are read as text: calls of the desk (AddMessage, Add on a desk) and of the program's own
helpers that pass their parameters on to the desk are followed, and the (group, number) pairs they are
given are worked out from literals, named constants, constant tables and conditional expressions.
A raising call whose pair cannot be worked out fails the test as well, so that no message slips by.

usage: raised_messages.py <source folder> [--list]
"""
import os
import re
import sys



def library_folders(root):
    """Every folder of the program's libraries: the top-level folders the main build file adds."""
    folders = []
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        for m in re.finditer(r"^\s*add_subdirectory\(\s*([\w/]+)", f.read(), re.M):
            top = m.group(1).split("/")[0]
            if top not in ("tests", "bench", "docs") and top not in folders:
                folders.append(top)
    return folders


LANGUAGES = ["ru", "en"]
# Raising calls whose number comes from a table of structures or from a reader's error code: the
# messages they can raise, read off the tables beside them. A raising call that fits no entry here and
# cannot be worked out fails the test.
COMPUTED = [
    ("files/ProjectSettingsText.cpp", "number", 5100,
     # a reader's code + 1 (codes 10, 14, 16, 23, 26 and 36 are raised by no reader), then the mapped codes
     [n for n in range(2, 40) if n not in (11, 15, 16, 17, 24, 27, 32, 35, 37)] +
     [1, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56, 71, 72, 73]),
    ("kernel/GearModel.cpp", "number", None, [(1900, 10), (1900, 9), (1000, 46), (1100, 72), (1400, 37)]),
    ("model/Units.cpp", "e.code", 5100, [5, 36]),
    ("model/catalogue/ParameterObjects.cpp", "42 + a", 3100, [42, 43, 44]),
    ("model/catalogue/ParameterObjects.cpp", "45 + a", 3100, [45, 46, 47]),
    ("model/catalogue/ParameterObjects.cpp", "unitsMessage", 3100, [40, 52, 51, 54, 1]),
    ("model/catalogue/ParameterObjects.cpp", "valueMessage", 3100, [41, 50, 51, 55, 2]),
    ("elements/forces/Dampers.cpp", "valueMessage", 1100, [1, 12]),
    ("elements/forces/Dampers.cpp", "argumentMessage", 1100, [8, 15]),
    ("elements/forces/Dampers.cpp", "scalarMessage", 1100, [21, 24]),
    ("elements/joints/Conditions.cpp", "unitsNumber_", 5500, [14, 15]),
    ("elements/joints/Motions.cpp", "unitsNumber", 1400, [11, 12, 32, 33]),
    ("elements/joints/Motions.cpp", "valueNumber", 1400, [19, 20, 34, 35]),
    # the value and the derivatives of the first to the third order of a curve's function
    ("elements/lines/FunctionLines.cpp", "19 + (Order)", 2000, [20, 21, 22]),
    ("elements/lines/FunctionLines.cpp", "19 + (failed)", 2000, [19, 20, 21, 22]),
    # the soil coefficients' table of units and value messages, in parameter order
    ("elements/soil/SoilParams.cpp", "rows[i].unitsMessage", 3500, [45, 31, 33, 35, 37, 39, 41, 43, 23, 25, 1, 2, 29]),
    ("elements/soil/SoilParams.cpp", "rows[i].valueMessage", 3500, [46, 32, 34, 36, 38, 40, 42, 44, 24, 26, 27, 28, 30]),
    # the tilt limits of a tire on soil: at placement and during the run
    ("elements/tires/SoilTire.cpp", "camberMessage", 3500, [47, 49]),
    ("elements/tires/SoilTire.cpp", "headingMessage", 3500, [48, 50]),
]
IDENT = re.compile(r"[A-Za-z_]\w*")
SPECIAL = re.compile(r"[/R\"']")


def strip(text):
    """Comments and string/char literals blanked (line feeds kept); strings become "" ."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end + len(m.group(1)) + 2]))
            i = end + len(m.group(1)) + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c if c == '"' else "0")
            i = j + 1
        else:
            # Plain text up to the next character that may open a comment or a literal, in one piece.
            m = SPECIAL.search(text, i + 1)
            j = m.start() if m else n
            out.append(text[i:j])
            i = j
    return "".join(out)


def split_args(s, start):
    """Arguments of the call whose '(' is at start: (list of texts, index after ')')."""
    depth, args, cur, i = 0, [], [], start + 1
    while i < len(s):
        c = s[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append("".join(cur).strip())
                return [a for a in args if a != ""] if args != [""] else [], i + 1
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return args, i


class Source:
    def __init__(self, path, rel):
        self.rel = rel
        self.text = strip(open(path, encoding="utf-8", errors="replace").read())
        self.stem = os.path.splitext(os.path.basename(rel))[0]
        self.includes = set(os.path.splitext(os.path.basename(m))[0]
                            for m in re.findall(r'#include\s*"([^"]+)"', open(path, encoding="utf-8",
                                                                             errors="replace").read()))

    def line(self, pos):
        return self.text.count("\n", 0, pos) + 1


class Scanner:
    brace = 0  # where the body of the function that enclosing() found begins
    def __init__(self, root):
        self.sources = []
        for folder in library_folders(root):
            for dirpath, _, files in os.walk(os.path.join(root, folder)):
                for f in sorted(files):
                    if f.endswith((".cpp", ".h")):
                        p = os.path.join(dirpath, f)
                        self.sources.append(Source(p, os.path.relpath(p, root)))
        by_stem = {}
        for src in self.sources:
            by_stem.setdefault(src.stem, set()).update(src.includes)
        for src in self.sources:
            seen, todo = set(), list(src.includes)
            while todo:
                stem = todo.pop()
                if stem not in seen:
                    seen.add(stem)
                    todo.extend(by_stem.get(stem, ()))
            src.includes = seen
        # int member of a structure -> its place among the structure's members (members of one name in several
        # structures at different places are left out)
        self.members = {}
        clash = set()
        for src in self.sources:
            for m in re.finditer(r"\bstruct\s+\w+\s*\{([^{}]*)\}", src.text):
                fields = re.findall(r"\bint\s+(\w+)\s*(?:=[^;]*)?;", m.group(1))
                for k, field in enumerate(fields):
                    if self.members.setdefault(field, k) != k:
                        clash.add(field)
        for field in clash:
            del self.members[field]
        self.constants = {}  # name -> {file stem: set of values}
        self.collect_constants()
        # wrapper name -> list of (source, params, group expr, number expr)
        self.wrappers = {}
        self.raised = {}  # (group, number) -> first site
        self.unresolved = []

    # ---- constants ----
    def collect_constants(self):
        decl = re.compile(r"\b(?:constexpr|const)\s+(?:static\s+)?(?:std::)?(?:unsigned\s+)?"
                          r"(?:int|short|long|int32_t|int16_t|UINT|DWORD|WORD|size_t)\s+(\w+)\s*"
                          r"(\[[^\]]*\](?:\[[^\]]*\])?)?\s*=\s*([^;]*);")
        enum = re.compile(r"\benum\b[^{;]*\{([^}]*)\}")
        pending = []
        for src in self.sources:
            for m in decl.finditer(src.text):
                # "constexpr int kGroup = 5300, kNumber = 54;": each declarator with its own value
                parts = split_args("(" + m.group(3) + ")", 0)[0]
                pending.append((src, m.group(1), parts[0] if parts else m.group(3)))
                for part in parts[1:]:
                    more = re.fullmatch(r"(\w+)\s*(?:\[[^\]]*\])?\s*=\s*(.+)", part, re.S)
                    if more:
                        pending.append((src, more.group(1), more.group(2)))
            for m in enum.finditer(src.text):
                value = -1
                for item in m.group(1).split(","):
                    item = item.strip()
                    if not item:
                        continue
                    if "=" in item:
                        name, expr = [x.strip() for x in item.split("=", 1)]
                        v = self.eval(expr, src, {})
                        value = min(v) if v else value + 1
                    else:
                        name, value = item, value + 1
                    self.constants.setdefault(name, {}).setdefault(src.stem, set()).add(value)
        for _ in range(3):
            for src, name, expr in pending:
                v = self.eval(expr.strip().strip("{}"), src, {}, table=True)
                if v:
                    self.constants.setdefault(name, {}).setdefault(src.stem, set()).update(v)

    def constant(self, name, src):
        options = self.constants.get(name)
        if not options:
            return None
        for stem in [src.stem] + sorted(src.includes):
            if stem in options:
                return options[stem]
        return None

    # ---- expressions: a set of possible ints, or None ----
    def eval(self, expr, src, bindings, table=False):
        expr = expr.strip()
        while expr.startswith("(") and split_args(expr, 0)[1] == len(expr):
            expr = expr[1:-1].strip()
        if table and "," in expr:
            out = set()
            for part in split_args("(" + expr + ")", 0)[0]:
                v = self.eval(part, src, bindings)
                if v is None:
                    return None
                out |= v
            return out
        m = re.fullmatch(r"\(?\{(.*)\}\)?\.(\w+)", expr, re.S)
        if m:
            # A member of a structure given by its initialiser list: "({5300, 54}).number", "({}).group".
            parts = split_args("(" + m.group(1) + ")", 0)[0]
            k = self.members.get(m.group(2))
            if k is None:
                return None
            return self.eval(parts[k], src, bindings) if k < len(parts) else {0}
        m = re.fullmatch(r"static_cast<\w+>\((.*)\)", expr) or re.fullmatch(r"(\(.*\))\[\w+\]", expr)
        if m:
            return self.eval(m.group(1), src, bindings)
        q = self.top_level(expr, "?")
        if q is not None:
            c = self.top_level(expr[q + 1:], ":")
            if c is None:
                return None
            a = self.eval(expr[q + 1:q + 1 + c], src, bindings)
            b = self.eval(expr[q + 2 + c:], src, bindings)
            return None if a is None or b is None else a | b
        for op in "+-":
            k = self.top_level(expr, op, last=True)
            if k is not None and k > 0:
                a = self.eval(expr[:k], src, bindings)
                b = self.eval(expr[k + 1:], src, bindings)
                if a is None or b is None:
                    return None
                return {x + y if op == "+" else x - y for x in a for y in b}
        if re.fullmatch(r"\d+", expr):
            return {int(expr)}
        m = re.fullmatch(r"(?:[\w:]*::)?(\w+)(?:\[[^\]]*\])?", expr)
        if m:
            name = m.group(1)
            if name in bindings:
                return bindings[name]
            return self.constant(name, src)
        return None

    @staticmethod
    def top_level(expr, ch, last=False):
        depth, found = 0, None
        for i, c in enumerate(expr):
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
            elif c == ch and depth == 0:
                if not last:
                    return i
                found = i
        return found

    # ---- functions: the parameter names of the function (or lambda) around a position ----
    @staticmethod
    def enclosing(src, pos):
        """(function name, [parameter names], [default texts]) of the innermost function around pos."""
        depth = 0
        i = pos
        s = src.text
        while i > 0:
            i -= 1
            c = s[i]
            if c == "}":
                depth += 1
            elif c == "{":
                if depth > 0:
                    depth -= 1
                    continue
                head = s[max(0, i - 600):i]
                m = re.search(r"(~?[\w:]+|\])\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?"
                              r"(?:override\s*)?(?:->\s*[\w:<>*&]+\s*)?(?:mutable\s*)?(?::[^{;]*)?$", head)
                if not m or m.group(1) in ("if", "for", "while", "switch", "catch"):
                    continue
                Scanner.brace = i
                name = m.group(1)
                if name == "]":
                    lm = re.search(r"(\w+)\s*=\s*\[[^\]]*\]$", head[:m.start(1) + 1])
                    name = lm.group(1) if lm else "<lambda>"
                params, defaults, numeric = [], [], []
                for p in split_args("(" + m.group(2) + ")", 0)[0]:
                    p, _, d = p.partition("=")
                    ids = IDENT.findall(p)
                    params.append(ids[-1] if ids else "")
                    defaults.append(d.strip() or None)
                    numeric.append("*" not in p and "&" not in p and "kvstring" not in p)
                return name.split("::")[-1], params, (defaults, numeric)
        return None, [], ([], [])

    # ---- raising calls ----
    def desk_calls(self):
        call = re.compile(r"\b(\w+(?:\(\))?)\s*(?:->|\.)\s*(AddMessage|Add)\s*\(")
        for src in self.sources:
            if "Add" not in src.text:
                continue
            for m in call.finditer(src.text):
                if m.group(2) == "Add" and "esk" not in m.group(1):
                    continue
                if m.group(2) == "AddMessage" and "esk" not in m.group(1) and m.group(1) != "this":
                    continue
                args, _ = split_args(src.text, m.end() - 1)
                if len(args) >= 2:
                    yield src, m.start(), args[0], args[1]

    def handle(self, src, pos, gexpr, nexpr, bindings, depth=0, zero_group=False):
        """zero_group: a group of 0 raises nothing (the call raises only under "if (group)")."""
        name, params, signature = self.enclosing(src, pos)
        free = set(IDENT.findall(gexpr + " " + nexpr)) - set(bindings)
        guarded = self.guarded(src, pos, gexpr)
        if depth < 6 and name and free & set(params):
            self.follow(src, name, params, signature, gexpr, nexpr, bindings, depth, zero_group or guarded)
            return
        g = self.eval(gexpr, src, bindings) or self.assigned(gexpr, src, pos)
        n = self.eval(nexpr, src, bindings) or self.assigned(nexpr, src, pos)
        if g is not None and (zero_group or guarded):
            g = g - {0}
            if not g:
                return
        if g is not None and n is not None:
            for a in g:
                for b in n:
                    self.raised.setdefault((a, b), "%s:%d" % (src.rel, src.line(pos)))
            return
        for rel, text, group, numbers in COMPUTED:
            if src.rel == rel and text in gexpr + " " + nexpr:
                for k in numbers:
                    pair = k if isinstance(k, tuple) else (group, k)
                    self.raised.setdefault(pair, "%s:%d" % (src.rel, src.line(pos)))
                return
        self.unresolved.append("%s:%d: (%s, %s)" % (src.rel, src.line(pos), gexpr, nexpr))

    @staticmethod
    def guarded(src, pos, gexpr):
        """Whether the raising call at pos runs only when its group is not 0: "if (group) ...", "if (group != 0)",
        perhaps with one more condition in between."""
        g = re.escape(gexpr.strip())
        return re.search(r"\bif\s*\(\s*%s\s*(?:!=\s*0\s*)?\)\s*\{?\s*(?:if\s*\((?:[^()]|\([^()]*\))*\)\s*\{?\s*)?$"
                         % g, src.text[max(0, pos - 300):pos]) is not None

    def assigned(self, expr, src, pos):
        """The values a local variable of the function around pos is given, when all are known."""
        expr = expr.strip("() ")
        if not re.fullmatch(r"[A-Za-z_]\w*", expr):
            return None
        self.enclosing(src, pos)
        start = self.brace
        values = set()
        for m in re.finditer(r"(?<![\w.>])%s\s*=(?!=)\s*([^;]+);" % re.escape(expr), src.text[start:pos]):
            v = self.eval(m.group(1), src, {})
            if v is None:
                return None
            values |= v
        return (values - {0}) or None

    def follow(self, wsrc, name, params, signature, gexpr, nexpr, bindings, depth, zero_group=False):
        """Every call of the helper `name` (defined in wsrc) is a raising call."""
        defaults, numeric = signature
        # A definition apart from its declaration has its defaults there (the header of the same name).
        if None in defaults:
            decl = re.compile(r"(?<![\w:])%s\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)[^;{()]*;" % re.escape(name))
            for src in self.sources:
                if src.stem != wsrc.stem or src is wsrc:
                    continue
                for m in decl.finditer(src.text):
                    given = [d.partition("=")[2].strip() or None for d in split_args("(" + m.group(1) + ")", 0)[0]]
                    if len(given) == len(defaults):
                        defaults = [d if d is not None else g for d, g in zip(defaults, given)]
                        break
        found = False
        pattern = re.compile(r"(?<![\w:~])(?:[\w]+::)*" + re.escape(name) + r"\s*\(")
        own = re.compile(r"(?:void|bool|int)\s+(?:\w+::)?" + re.escape(name) + r"\s*\([^;{]*\)\s*(?:const\s*)?\{")
        for src in self.sources:
            if src is not wsrc and src.stem != wsrc.stem and wsrc.stem not in src.includes:
                continue
            if name not in src.text:
                continue  # neither a call nor a helper of that name of its own
            if src.stem != wsrc.stem and own.search(src.text):
                continue  # the file has a helper of that name of its own
            for m in pattern.finditer(src.text):
                before = src.text[max(0, m.start() - 40):m.start()]
                if re.search(r"(?:void|bool|int|auto|kvstring|static)\s*[&*]?\s*(?:\w+::)*$", before):
                    continue  # its own definition or declaration
                args, end = split_args(src.text, m.end() - 1)
                if src.text[end:end + 40].lstrip().startswith(("{", "const", "override")):
                    continue
                if len(args) > len(params):
                    continue
                local = {}
                ok = True
                for k, p in enumerate(params):
                    text = args[k] if k < len(args) else defaults[k]
                    if text is None:
                        ok = False
                        break
                    v = self.eval(text, src, bindings)
                    if v is not None and not numeric[k]:
                        ok = False
                        break
                    if v is None:
                        v = self.eval(text, wsrc, bindings)
                    if v is not None:
                        local[p] = v
                    elif p in IDENT.findall(gexpr + " " + nexpr):
                        if re.fullmatch(r"\w+", text):
                            _, cparams, (_, cnumeric) = self.enclosing(src, m.start())
                            if text in cparams and not cnumeric[cparams.index(text)]:
                                ok = False
                                break
                        if text in ("nullptr", "this") or text.startswith(("&", '"')):
                            ok = False
                            break
                        local[p] = ("expr", text)
                if not ok:
                    continue
                found = True
                deferred = {p: t for p, t in local.items() if isinstance(t, tuple)}
                plain = {p: t for p, t in local.items() if not isinstance(t, tuple)}
                # The helper's own names are read in its file, the arguments' texts in the caller's.
                g, nn = self.bind(gexpr, wsrc, plain, set(deferred)), self.bind(nexpr, wsrc, plain, set(deferred))
                for p, (_, t) in deferred.items():
                    g = re.sub(r"\b%s\b" % p, "(" + t + ")", g)
                    nn = re.sub(r"\b%s\b" % p, "(" + t + ")", nn)
                self.handle(src, m.start(), g, nn, {}, depth + 1, zero_group)
        if not found and not self.computed(wsrc, gexpr, nexpr):
            self.unresolved.append("%s: no call of %s found" % (wsrc.rel, name))

    def computed(self, src, gexpr, nexpr):
        """Records what a listed raising call can raise; False when the call is not listed."""
        for rel, text, group, numbers in COMPUTED:
            if src.rel == rel and text in gexpr + " " + nexpr:
                for k in numbers:
                    pair = k if isinstance(k, tuple) else (group, k)
                    self.raised.setdefault(pair, src.rel)
                return True
        return False

    def bind(self, expr, src, values, keep=()):
        """expr with its bound names replaced by literals, and its constants by their values (but the names
        in keep)."""
        def repl(m):
            word = m.group(0)
            if word in keep:
                return word
            if word in values and len(values[word]) == 1:
                return str(next(iter(values[word])))
            if word in values:
                # Several values: a chain of conditions that eval() reads as all of them.
                ordered = sorted(values[word])
                return "(0 ? " + " : 0 ? ".join(str(v) for v in ordered[:-1]) + " : " + str(ordered[-1]) + ")"
            c = self.constant(word, src)
            if c is not None and len(c) == 1:
                return str(next(iter(c)))
            return word
        return re.sub(r"(?<![\w.>])[A-Za-z_]\w*(?![\w(]|\s*(?:\(|\.|->))", repl, expr)

    def run(self):
        for src, pos, g, n in list(self.desk_calls()):
            self.handle(src, pos, g, n, {})


def message_ids(root, language):
    ids = set()
    with open(os.path.join(root, "resources", language, "messages.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*(\d+(?:\s*\+\s*\d+)*)\s+\"", line)
            if m:
                ids.add(sum(int(x) for x in m.group(1).split("+")))
    return ids


def main():
    root = sys.argv[1]
    scanner = Scanner(root)
    scanner.run()
    if "--list" in sys.argv:
        for (g, n), site in sorted(scanner.raised.items()):
            print("%d/%d %s" % (g, n, site))
    failures = []
    for language in LANGUAGES:
        ids = message_ids(root, language)
        for (g, n), site in sorted(scanner.raised.items()):
            if g + n not in ids:
                failures.append("%s: message %d/%d (raised at %s) has no text" % (language, g, n, site))
    for u in scanner.unresolved:
        failures.append("cannot tell which message is raised at " + u)
    for f in failures:
        print(f)
    print("%d messages raised; %d failures" % (len(scanner.raised), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
