#!/usr/bin/env python3
"""Checks that the files and the code names a README names in backquotes still exist: a name with a
file's extension must be a file (from the project's root, or the README's own folder, or, without a
folder, anywhere in the product folders), any other name a word of the product's sources (`A::B` both
words, a call's arguments left out). Prints what is missing; exits 1 when anything is."""
import argparse
import os
import re
import sys

PRODUCT = ('engine', 'io', 'operands', 'operand_views', 'operations', 'platform', 'project', 'workbench',
           'viewer')
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc')
FILE = re.compile(r'^[\w./-]+\.(?:h|cpp|inc|md|py|sh|cmake|txt|ozj)$')
CODE = re.compile(r'^~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*(?:\(.*\))?$')
QUOTED = re.compile(r'`([^`\n]+)`')
WORD = re.compile(r'[A-Za-z_]\w*')


def product_files(root):
    for top in PRODUCT:
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                yield os.path.join(base, name)


def missing_names(root, readme):
    words, names = set(), set()
    for path in product_files(root):
        names.add(os.path.basename(path))
        if path.endswith(SUFFIXES):
            with open(path, encoding='utf-8', errors='replace') as f:
                words.update(WORD.findall(f.read()))
    here = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding='utf-8') as f:
        text = f.read()
    missing = []
    for quoted in QUOTED.findall(text):
        name = quoted.strip()
        if FILE.match(name):
            found = (os.path.exists(os.path.join(root, name)) or os.path.exists(os.path.join(here, name))
                     or ('/' not in name and name in names))
        elif CODE.match(name):
            found = all(part in words for part in name.split('(')[0].replace('~', '').split('::'))
        else:
            continue
        if not found:
            missing.append(name)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('readmes', nargs='+', help='README files, from the root')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    failed = False
    for readme in args.readmes:
        missing = missing_names(root, os.path.join(root, readme))
        for name in missing:
            print(f'{readme}: `{name}` names nothing that exists')
        failed = failed or bool(missing)
    print('every name found' if not failed else 'names missing')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
