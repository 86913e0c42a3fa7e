#!/usr/bin/env python3
"""Lists the public mutable data members of the classes declared in the headers of the given folders
or files (default: the model's folders). A data member counts when it is declared in a public section
and is neither static, constexpr nor const; structs, public by default, are counted apart, since a
plain record's fields are its interface.

  scripts/public_members.py [--list] [path ...]
"""
import argparse
import pathlib
import re
import sys

MODEL = ["engine", "io", "operands", "operations", "project"]


def strip(text):
    # Comments, strings and preprocessor lines say nothing about members.
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'R"\((.*?)\)"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', '""', text)
    return re.sub(r"(?m)^\s*#.*$", " ", text)


def without_templates(s):
    out, depth = [], 0
    for c in s:
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def member_name(statement):
    s = without_templates(statement).strip()
    if not s or re.match(r"(using|typedef|friend|static|constexpr|const|enum|class|struct|union|template|"
                         r"public|private|protected|Q_OBJECT|signals|slots)\b", s):
        return None
    head = re.split(r"[={]", s, 1)[0]
    if "(" in head or "operator" in head:
        return None
    m = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*(:\s*\d+\s*)?$", head.strip())
    if not m or m.group(1) in ("default", "delete"):
        return None
    return m.group(1)


def scan(text):
    """Yields (class name, is struct, member name) for every public mutable data member."""
    text = strip(text)
    # A context: [name, is_struct, public access, hidden] for a class body; None for a body whose statements are not
    # members (functions, enums, namespaces' own bodies are walked as the file's top level).
    stack = []
    statement = ""
    i = 0
    while i < len(text):
        c = text[i]
        if c == "{":
            head = statement.strip()
            m = re.search(r"\b(class|struct|union)\s+(?:\w+\s+)*?([A-Za-z_]\w*)?\s*(final\s*)?(:[^;{]*)?$", head)
            if m and "(" not in without_templates(head.split(m.group(1))[0][-1:] or ""):
                # A class declared in a section others cannot reach hides its members with it.
                outer = stack[-1] if stack else None
                hidden = outer is not None and (not outer[2] or outer[3])
                stack.append([m.group(2) or "<anonymous>", m.group(1) != "class", m.group(1) != "class", hidden])
                statement = ""
            elif re.search(r"\bnamespace\b[^;]*$", head) or (not stack and not head.endswith(")")):
                stack.append(None)
                statement = ""
            else:
                # A function body, an enum's list or a brace initializer: skipped whole.
                depth, j = 1, i + 1
                while j < len(text) and depth:
                    depth += {"{": 1, "}": -1}.get(text[j], 0)
                    j += 1
                i = j
                initializer = head.endswith(("=", ",", "(", "{"))
                if not initializer and "(" in without_templates(re.split(r"=", head, 1)[0]) and \
                        not re.search(r"\benum\b", head):
                    statement = ""
                else:
                    statement += " {} "
                continue
        elif c == "}":
            if stack:
                stack.pop()
            statement = ""
        elif c == ";":
            context = stack[-1] if stack else None
            if context is not None and context[2] and not context[3]:
                name = member_name(statement)
                if name:
                    yield context[0], context[1], name
            statement = ""
        elif c == ":" and stack and stack[-1] is not None and text[i + 1:i + 2] != ":" and text[i - 1:i] != ":":
            word = statement.strip().split()[-1:] if statement.strip() else []
            if word and word[0] in ("public", "private", "protected"):
                stack[-1][2] = word[0] == "public"
                statement = ""
                i += 1
                continue
            statement += c
        else:
            statement += c
        i += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print every member, not only the counts")
    parser.add_argument("paths", nargs="*", default=MODEL)
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    headers = []
    for p in args.paths:
        path = pathlib.Path(p) if pathlib.Path(p).is_absolute() else root / p
        headers += sorted(path.rglob("*.h")) if path.is_dir() else [path]
    classes = structs = 0
    for header in headers:
        for owner, is_struct, name in scan(header.read_text(errors="replace")):
            if is_struct:
                structs += 1
            else:
                classes += 1
            if args.list:
                shown = header.relative_to(root) if header.is_relative_to(root) else header
                print(f"{shown}: {'struct' if is_struct else 'class'} {owner}::{name}")
    print(f"{classes} in classes, {structs} in structs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
