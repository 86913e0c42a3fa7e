#!/usr/bin/env python3
"""Checks that the files and the code names the READMEs give in backquotes still exist. A name with a
file's extension must be a file: from the project's root or the README's own folder, or, without a
folder, anywhere in the tree (an example's data file, .txt or .ozj without a folder, is not checked;
`a.h/.cpp` names both). `Class::member` must be a member of that class, of one of its bases, or of
that namespace (a name it declares, not a parameter's), and the class must exist; a name alone must
be a word of the sources outside their comments, of the build's files or of the scripts. A call's arguments are left out. Prints what is missing; exits 1 when anything
is. Without README arguments, reads every README.md of the tree."""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dead_definitions import COMMENT_OR_TEXT, IsName, Matching, Tree, tokens_of  # noqa: E402

SKIP = ('build', '.git')
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.inc')
# Other files whose words a README may name: the build's options and tests, the scripts' variables.
WORDY = ('.cmake', '.txt', '.sh', '.py')
FILE = re.compile(r'^[\w./-]+\.(?:h|cpp|inc|md|py|sh|cmake|txt|ozj)(?:/\.(?:h|cpp|inc))?$')
EXAMPLE_DATA = ('.txt', '.ozj')
CODE = re.compile(r'^~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*(?:\(.*\))?$')
QUOTED = re.compile(r'`([^`\n]+)`')
WORD = re.compile(r'[A-Za-z_]\w*')
SCOPES = ('class', 'struct', 'union', 'namespace', 'enum')
# What follows a name a class or namespace declares (a function, a member, an enumerator, a type),
# not a type or a word before one.
DECLARED_BEFORE = ('(', ';', '=', '{', '[', ',', ':', '}')


def tree_files(root):
    for base, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(SKIP))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(base, name), root)


class Index:
    """Every file, every word, and the members of every class, struct, enum and namespace."""

    def __init__(self, root):
        self.root = root
        self.paths, self.names, self.words = set(), set(), set()
        self.members = {}        # scope name -> names declared directly in it
        self.pairs = set()       # (A, B) for every A::B written in the sources
        tree = Tree()
        for path in tree_files(root):
            self.paths.add(path)
            self.names.add(os.path.basename(path))
            if path.endswith(SOURCES) or path.endswith(WORDY) or os.path.basename(path) == 'CMakeLists.txt':
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    text = f.read()
                if path.endswith(SOURCES):
                    tree.Read(path, text)
                    # A name a comment still gives is gone; a string's words are the system's.
                    self.words.update(WORD.findall(COMMENT_OR_TEXT.sub(
                        lambda m: m.group(0) if m.group(0)[0] in '"\'' else ' ', text)))
                else:
                    self.words.update(WORD.findall(text))
        tree.FirstPass()
        self.bases = tree.classes
        for toks in tree.files.values():
            self.Scan(toks)

    def Scan(self, toks):
        stack = []
        depth = 0                # brackets open in the statement: a parameter is no member
        for i, t in enumerate(toks):
            if t in ('(', '['):
                depth += 1
            elif t in (')', ']'):
                depth = max(depth - 1, 0)
            elif t in (';', '{', '}'):
                depth = 0
            if t == '::' and 0 < i < len(toks) - 1 and IsName(toks[i - 1]) and IsName(toks[i + 1]):
                self.pairs.add((toks[i - 1], toks[i + 1]))
            if t == '{':
                j = i - 1
                while j >= 0 and toks[j] not in (';', '{', '}'):
                    j -= 1
                head = toks[j + 1:i]
                if head and head[0] == 'template' and len(head) > 1 and head[1] == '<':
                    head = head[Matching(head, 1, 1) + 1:]
                name = None
                if head and '(' not in head and '=' not in head:
                    at = next((k for k, w in enumerate(head) if w in SCOPES), None)
                    if at is not None:
                        k = at + 1
                        while k < len(head) and head[k] in ('class', 'struct'):
                            k += 1
                        while k + 2 < len(head) and head[k + 1] == '::':
                            k += 2
                        name = head[k] if k < len(head) and IsName(head[k]) else ''
                        # An unscoped enum's names belong to the scope around it as well.
                        if head[at] == 'enum' and 'class' not in head and stack and stack[-1]:
                            stack.append(('+', stack[-1], name))
                            continue
                stack.append(name)
            elif t == '}':
                if stack:
                    stack.pop()
            elif IsName(t) and stack and stack[-1] and depth == 0 and \
                    (i + 1 == len(toks) or toks[i + 1] in DECLARED_BEFORE):
                top = stack[-1]
                for scope in ((top[1], top[2]) if isinstance(top, tuple) else (top,)):
                    if scope:
                        self.members.setdefault(scope, set()).add(t)

    def Chain(self, scope):
        seen, todo = [], [scope]
        while todo:
            c = todo.pop()
            if c not in seen:
                seen.append(c)
                todo.extend(self.bases.get(c, ()))
        return seen

    def HasMember(self, scope, name):
        return any(name in self.members.get(c, ()) or (c, name) in self.pairs for c in self.Chain(scope))

    def CodeExists(self, name):
        parts = name.split('(')[0].replace('~', '').split('::')
        if len(parts) == 1:
            return parts[0] in self.words
        if parts[0] == 'std':
            return True
        if parts[0] not in self.members and parts[0] not in self.bases:
            return False
        return all(self.HasMember(a, b) for a, b in zip(parts, parts[1:]))

    def FileExists(self, name, here):
        stem, _, other = name.partition('/.')
        names = [stem] + ([stem.rsplit('.', 1)[0] + '.' + other] if other else [])
        for n in names:
            if '/' not in n and n.endswith(EXAMPLE_DATA):
                continue
            if not (os.path.exists(os.path.join(self.root, n)) or os.path.exists(os.path.join(here, n))
                    or ('/' not in n and n in self.names)):
                return False
        return True


def missing_names(index, readme):
    here = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding='utf-8') as f:
        text = f.read()
    missing = []
    for quoted in QUOTED.findall(text):
        name = quoted.strip()
        if FILE.match(name):
            found = index.FileExists(name, here)
        elif CODE.match(name):
            found = index.CodeExists(name)
        else:
            continue
        if not found:
            missing.append(name)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('readmes', nargs='*', help='README files, from the root (default: every README.md)')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    index = Index(root)
    readmes = args.readmes or sorted(p for p in index.paths if os.path.basename(p) == 'README.md')
    failed = False
    for readme in readmes:
        missing = missing_names(index, os.path.join(root, readme))
        for name in missing:
            print(f'{readme}: `{name}` names nothing that exists')
        failed = failed or bool(missing)
    print(f'every name found in {len(readmes)} README(s)' if not failed else 'names missing')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
