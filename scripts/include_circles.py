#!/usr/bin/env python3
"""Lists the include circles among the files of each folder given (default: every product folder).
A header and its sources count as one unit (a.h with a.cpp, and with the sources that define the
methods of a class it declares; the engine's slot files are units of their own); a circle is a group
of two or more units that reach one another through their includes, quoted or bracketed, with or
without a folder (one without is the including file's own folder's). Prints one line per circle, its
units in order, and a summary; exits 1 when --fail is given and a circle exists."""
import argparse
import os
import re
import sys

# Quoted and bracketed alike: <engine/x.h> is ours as much as "engine/x.h".
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def units_of(root, folder):
    units = {}
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if name.endswith(SUFFIXES):
                path = os.path.relpath(os.path.join(base, name), root)
                units.setdefault(os.path.splitext(path)[0], []).append(path)
    return units


# A member defined at the start of a line: `Ret Class::Name(`, not a statement such as
# `return PixelValue::Real(` inside a body.
DEFINITION = re.compile(r'^(?!(?:return|else|case|throw|co_return)\b)(?=\S)[\w:<>,*& ]*?\b(\w+)::~?\w+\(', re.M)
DECLARATION = re.compile(r'^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\b[^;]*$', re.M)


# The engine's slot files hold the bodies of slot-table rows for one family each, beside its kernels:
# they are reached through the table, never through their class's header, which knows none of them,
# so each is a unit of its own.
SLOT_FILE = re.compile(r'_slots\.cpp$')


def join_sources(root, units):
    """A source without a header of its own (one of the files a class's methods are spread over)
    joins the unit of the header that declares the class whose methods it defines most."""
    declared = {}
    for unit, paths in units.items():
        for path in paths:
            if path.endswith(('.h', '.hpp')):
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    for name in DECLARATION.findall(f.read()):
                        declared.setdefault(name, unit)
    for unit in [u for u, paths in units.items() if not any(p.endswith(('.h', '.hpp')) for p in paths)]:
        if SLOT_FILE.search(units[unit][0]):
            continue
        counts = {}
        for path in units[unit]:
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                for name in DEFINITION.findall(f.read()):
                    if name in declared:
                        counts[name] = counts.get(name, 0) + 1
        if counts:
            owner = declared[max(sorted(counts), key=counts.get)]
            units[owner].extend(units.pop(unit))
    return units


def edges_of(root, units):
    edges = {u: set() for u in units}
    for unit, paths in units.items():
        for path in paths:
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                for target in INCLUDE.findall(f.read()):
                    # From the root, else from the including file's folder ("y.h" beside it).
                    other = os.path.splitext(target)[0]
                    if other not in units:
                        other = os.path.normpath(os.path.join(os.path.dirname(path), other))
                    if other in units and other != unit:
                        edges[unit].add(other)
    return edges


def circles(edges):
    # Tarjan's strongly connected components, iterative.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


# Top-level folders that hold no product code.
NOT_PRODUCT = {'tests', 'bench', 'scripts', 'cmake', 'docs'}


def product_folders(root):
    """Every top-level folder with sources of the programs (not the tests, benchmarks or builds)."""
    folders = []
    for name in sorted(os.listdir(root)):
        if name in NOT_PRODUCT or name.startswith(('.', 'build')) or not os.path.isdir(os.path.join(root, name)):
            continue
        if units_of(root, name):
            folders.append(name)
    return folders


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('folders', nargs='*', help='default: every product folder')
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--fail', action='store_true', help='exit 1 when any circle exists')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    total = 0
    for folder in args.folders or product_folders(root):
        units = join_sources(root, units_of(root, folder))
        for group in circles(edges_of(root, units)):
            total += 1
            files = sum(len(units[u]) for u in group)
            print(f'{folder}: {len(group)} units, {files} files: ' + ' '.join(os.path.relpath(u, folder) for u in group))
    print(f'{total} circle(s)')
    return 1 if args.fail and total else 0


if __name__ == '__main__':
    sys.exit(main())
