#!/usr/bin/env python3
"""Lists the functions and data members that are declared or defined and never used anywhere in the
tree (product folders, tests, benchmarks, the tools of scripts/), and the data members that are only
written. Then lists the product's functions and members that only tests, benchmarks or tools use,
except the seams below. Goes by qualified name and call site: a use counts for the class it is made
on (A::f, this->f, f inside A's members and its constructors' and destructor's bodies, a member
initialized in a constructor written, x.f() where x is declared an A, g().f() where g is declared
to return an A), or for any class's f when the object's type cannot be read. Overrides are left out
(the language calls them). Prints one line per name and the counts; with --fail, exits 1 when a list
is not empty (the test `dead_definitions` runs it so)."""
import argparse
import os
import re
import sys

SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc')
SKIP_TOP = {'build', 'docs', 'cmake', 'resources'}
TOKEN = re.compile(r"\d[\w.']*|[A-Za-z_]\w*|::|->|&&|\|\||<<|<=|>=|==|!=|\S")
# A preprocessor line ends a statement, whatever its last word.
DIRECTIVE = re.compile(r'^\s*#(.*)$', re.M)
# Directives that name no function of ours.
INERT_DIRECTIVE = re.compile(r'^\s*#\s*(?:pragma|include|error|warning|line)\b.*$', re.M)
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# Words before a name that make it a use, not a declaration.
USE_BEFORE = {'.', '->', '::', 'return', 'new', 'delete', '=', '(', ',', '!', '&&', '||', '?', ':', '+',
              '-', '/', '%', '<<', '>>', '[', 'throw', 'co_return', 'case', 'emit', '{', ';', '}', 'else',
              'sizeof', 'decltype'}
# Called by the system, a library or the language, never by name in the tree.
# OzoWindowMain: the window module's entry, which the OZO program finds with dlsym.
LIBRARY_CALLED = {'fdatasync', 'main', 'allocate', 'deallocate', 'construct', 'OzoWindowMain'}


# Product functions that only tests and benchmarks call, on purpose: the seams, listed by kind in
# dead_definitions_seams.txt beside this script, one a line.
def ReadSeams(path):
    with open(path) as f:
        return {line.strip() for line in f if line.strip() and not line.lstrip().startswith('#')}


SEAMS = ReadSeams(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'dead_definitions_seams.txt'))

# Definitions nothing uses, in a folder whose rework is under way elsewhere: it removes them. Kept
# short; an entry that is used again or gone fails the test as a stale seam does.
KNOWN_DEAD = set()
KEYWORDS = {'volatile', 'if', 'for', 'while', 'switch', 'return', 'sizeof', 'catch', 'decltype', 'alignof', 'static_assert',
            'defined', 'operator', 'noexcept', 'throw', 'new', 'delete', 'template', 'typename', 'const', 'constexpr',
            'static', 'inline', 'virtual', 'explicit', 'mutable', 'auto', 'void', 'this', 'using', 'typedef', 'friend',
            'public', 'private', 'protected', 'slots', 'signals', 'Q_SLOTS', 'Q_SIGNALS', 'class', 'struct', 'union',
            'enum', 'namespace', 'case', 'default', 'else', 'do', 'goto', 'break', 'continue', 'true', 'false',
            'nullptr', 'unsigned', 'signed', 'int', 'long', 'short', 'char', 'bool', 'float', 'double', 'extern'}
SCOPE_WORDS = ('class', 'struct', 'union')
BUILTIN_TYPES = {'auto', 'void', 'unsigned', 'signed', 'int', 'long', 'short', 'char', 'bool', 'float', 'double', 'const'}
# Where a name is used rather than declared: tests, benchmarks and the tools of scripts/ call the
# product but are not part of it.
CALLERS_ONLY = ('tests/', 'bench/', 'scripts/')


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith(('.', 'build')) or top in SKIP_TOP or not os.path.isdir(os.path.join(root, top)):
            continue
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(base, name), root)


def FirstBranches(text):
    """The text with the #else and #elif branches left out, so that braces balance as in one build."""
    kept, skipping = [], []
    for line in text.split('\n'):
        word = re.match(r'\s*#\s*(\w+)', line)
        word = word.group(1) if word else ''
        if word in ('if', 'ifdef', 'ifndef'):
            skipping.append(bool(skipping and skipping[-1]))
        elif word in ('else', 'elif') and skipping:
            skipping[-1] = len(skipping) == 1 or not skipping[-2]
            continue
        elif word == 'endif' and skipping:
            skipping.pop()
            continue
        if not (skipping and skipping[-1]):
            kept.append(line)
    return '\n'.join(kept)


def tokens_of(text):
    return TOKEN.findall(DIRECTIVE.sub(r'; \1 ;', INERT_DIRECTIVE.sub('', FirstBranches(COMMENT_OR_TEXT.sub(' ', text)))))


def IsName(token):
    return token[0].isalpha() or token[0] == '_'


def TypeLike(token):
    return token[0].isalnum() or token[0] == '_' or token in ('*', '&', '>', '~')


def ClosesTemplate(toks, i):
    """Whether the '>' at toks[i] closes a template's arguments rather than comparing."""
    depth = 0
    for j in range(i, -1, -1):
        t = toks[j]
        if t in (';', '{', '}', '(', ')', '&&', '||', '=', 'return'):
            return False
        depth += (t == '>') - (t == '<')
        if depth == 0:
            return True
    return False


def TypedParameters(toks, open_at, close_at):
    """Whether a parenthesised list reads as parameters: empty, void, or naming a type beside a name."""
    inner = toks[open_at + 1:close_at]
    if not inner or inner == ['void']:
        return True
    return any(TypeLike(a) and (IsName(b) or b in ('*', '&', '&&'))
               for a, b in zip(inner, inner[1:]))


def Matching(toks, i, step):
    """The index of the bracket that matches the one at toks[i], searching forward (1) or back (-1)."""
    pairs = {'(': ')', '[': ']', '{': '}', '<': '>'}
    opening = toks[i] if step == 1 else {v: k for k, v in pairs.items()}[toks[i]]
    closing = pairs[opening]
    depth, j = 0, i
    while 0 <= j < len(toks):
        depth += (toks[j] == opening) - (toks[j] == closing) if step == 1 else (toks[j] == closing) - (toks[j] == opening)
        if depth == 0:
            return j
        j += step
    return j


def Qualifier(toks, i):
    """The name before the '::' that precedes toks[i] (`A` for A::B and A<T>::B), or ''."""
    if i < 2 or toks[i - 1] != '::':
        return ''
    j = i - 2
    if toks[j] == '>':
        j = Matching(toks, j, -1) - 1
    return toks[j] if j >= 0 and IsName(toks[j]) else ''


def QualifierRoot(toks, i):
    """The first name of the qualified name that ends at toks[i] (`std` for std::numeric_limits<T>::max)."""
    j = i
    while j >= 2 and toks[j - 1] == '::':
        j -= 2
        if toks[j] == '>':
            j = Matching(toks, j, -1) - 1
    return toks[j] if j >= 0 else ''


def DeclaresFunction(toks, i):
    """Whether the name at toks[i] is a function declared or defined there: `Ret Name(` or
    `Ret Class::Name(`, not followed by override or final (something else calls those). Answers the
    index past its closing parenthesis, or 0."""
    if i + 1 >= len(toks) or toks[i + 1] != '(' or i < 1:
        return 0
    before = toks[i - 1]
    if before == '::' and QualifierRoot(toks, i) == 'std':
        return 0
    if before == '::':
        if i < 3 or not TypeLike(toks[i - 3]) or toks[i - 3] in USE_BEFORE:
            return 0
    elif before in USE_BEFORE or not TypeLike(before) or (before == '>' and not ClosesTemplate(toks, i - 1)):
        return 0
    j = Matching(toks, i + 1, 1) + 1
    tail = toks[j:j + 4]
    if not TypedParameters(toks, i + 1, j - 1):
        return 0
    return -j if 'override' in tail or 'final' in tail else j


class Tree:
    """What the sources declare, by qualified name, and every place a name is used, resolved to the
    classes it may belong to."""

    def __init__(self):
        self.files = {}          # path -> tokens
        self.classes = {}        # class name -> set of base names
        self.namespaces = set()
        # (class or None, name) -> list of (path, index, kind) with kind 'function' or 'member'
        self.declared = {}
        self.returns = {}        # function name -> classes named in its return type
        self.member_types = {}   # data member or variable name -> classes named in its type
        self.overrides = set()   # (class, name) declared override or final: the language calls them
        self._known = None

    def Chain(self, cls):
        """The class and its bases, transitively."""
        seen, todo = [], [cls]
        while todo:
            c = todo.pop()
            if c in seen:
                continue
            seen.append(c)
            todo.extend(self.classes.get(c, ()))
        return seen

    def Known(self, cls):
        """Whether the class and every base up its chain are seen with members of their own: an
        unqualified name inside them that none declares is then a local's, a parameter's or a free
        function's, not a member reached through a base a macro or a template hides."""
        if self._known is None:
            self._known = {c for c, _ in self.declared if c is not None}
        return all(c in self._known for c in self.Chain(cls))

    def Statement(self, toks, i):
        """The index where the statement holding toks[i] starts."""
        j = i - 1
        while j >= 0 and toks[j] not in (';', '{', '}'):
            j -= 1
        return j + 1

    def ClassesIn(self, toks, start, end):
        return {t for t in toks[start:end] if t in self.classes}

    def Read(self, path, text):
        self.files[path] = tokens_of(text)

    def FirstPass(self):
        """Class names and their bases, namespaces."""
        for toks in self.files.values():
            for i, t in enumerate(toks):
                if t == 'namespace':
                    j = i + 1
                    while j < len(toks) and (IsName(toks[j]) or toks[j] == '::'):
                        if IsName(toks[j]):
                            self.namespaces.add(toks[j])
                        j += 1
                if t not in SCOPE_WORDS or i + 1 >= len(toks) or not IsName(toks[i + 1]):
                    continue
                if i > 0 and toks[i - 1] == 'enum':
                    continue
                j = i + 2
                while j < len(toks) and toks[j] in ('final', 'alignas'):
                    j += 1
                if j < len(toks) and toks[j] in (':', '{'):
                    bases = set()
                    k = j
                    while toks[j] == ':' and k < len(toks) and toks[k] != '{':
                        if IsName(toks[k]) and toks[k - 1] in (':', ',', 'public', 'protected', 'private', 'virtual', '::'):
                            bases.add(toks[k])
                        k += 1
                    self.classes.setdefault(toks[i + 1], set()).update(bases)
        for name in self.classes:
            self.classes[name] = {b for b in self.classes[name] if b != name}

    def Walk(self, path):
        """Yields (index, class context, scope kind) for every token, with declarations recorded."""
        toks = self.files[path]
        stack = []               # (kind, class name or None)
        pending = None           # (class, end of parameters, constructor) of the function whose head is being read
        for i, t in enumerate(toks):
            context = next((c for _, c in reversed(stack) if c is not None), None)
            kind = stack[-1][0] if stack else 'namespace'
            if pending and context is None and i > pending[1]:
                context = pending[0]
            yield i, context, kind, pending
            if t == '{' and pending and pending[2] and i > pending[1] and IsName(toks[i - 1]) and \
                    toks[i - 1] not in ('const', 'noexcept', 'override', 'final', 'try'):
                # A member's braces in a constructor's initializers: the body is still to come.
                stack.append(('initializer', None))
            elif t == '{':
                start = self.Statement(toks, i)
                head = toks[start:i]
                opened = ('block', None)
                words = head
                if head and head[0] == 'template' and len(head) > 1 and head[1] == '<':
                    words = head[Matching(head, 1, 1) + 1:]
                if 'namespace' in words:
                    opened = ('namespace', None)
                elif 'enum' in words:
                    opened = ('enum', None)
                elif (words and any(w in SCOPE_WORDS for w in words[:2]) and '(' not in words and '=' not in words):
                    at = next(k for k, w in enumerate(words) if w in SCOPE_WORDS)
                    name = words[at + 1] if at + 1 < len(words) and IsName(words[at + 1]) else None
                    opened = ('class', name)
                elif pending and i > pending[1] - 1:
                    opened = ('function', pending[0])
                stack.append(opened)
                pending = None
            elif t == '}':
                if stack and stack.pop()[0] == 'initializer':
                    continue
                pending = None
            elif t == ';':
                pending = None
            elif IsName(t) and kind in ('class', 'namespace') and not pending:
                end = abs(DeclaresFunction(toks, i))
                built = self.BuiltClass(toks, i, context if kind == 'class' else None)
                if built:
                    pending = (built, Matching(toks, i + 1, 1) + 1, True)
                elif end and t not in KEYWORDS:
                    qualifier = Qualifier(toks, i)
                    owner = context if not qualifier else (qualifier if qualifier in self.classes else None)
                    pending = (owner, end, False)

    def BuiltClass(self, toks, i, inside):
        """The class whose constructor or destructor toks[i] names, in its class (inside) or as A::A or
        A::~A, when a parameter list follows; else None. Their bodies are the class's members."""
        t = toks[i]
        if i + 1 >= len(toks) or toks[i + 1] != '(' or i < 1:
            return None
        if inside and t == inside and toks[i - 1] not in ('.', '->', '::', 'new', 'return', '='):
            return t
        if toks[i - 1] == '~':
            i -= 1
        if i >= 2 and toks[i - 1] == '::' and toks[i - 2] == t and t in self.classes:
            return t
        return None

    def SecondPass(self):
        """Declarations of functions and data members by qualified name."""
        for path, toks in self.files.items():
            for i, context, kind, pending in self.Walk(path):
                t = toks[i]
                if not IsName(t) or t in KEYWORDS or t.startswith('__'):
                    continue
                declares = DeclaresFunction(toks, i) if kind in ('class', 'namespace') else 0
                if declares:
                    qualifier = Qualifier(toks, i)
                    owner = (qualifier if qualifier in self.classes else None) if qualifier else \
                        (context if kind == 'class' else None)
                    if owner is not None and t == owner or toks[i - 1] == '~':
                        continue
                    # A class a macro declares: its bases, and so its overrides, are not known here.
                    if qualifier and owner is None and qualifier not in self.namespaces:
                        continue
                    if declares < 0:
                        self.overrides.add((owner, t))
                        continue
                    self.declared.setdefault((owner, t), []).append((path, i, 'function'))
                    start = self.Statement(toks, i)
                    self.returns.setdefault(t, set()).update(self.ClassesIn(toks, start, i))
                elif kind == 'class' and context and self.DeclaresMember(toks, i):
                    self.declared.setdefault((context, t), []).append((path, i, 'member'))
                if self.DeclaresVariable(toks, i):
                    start = max(self.Statement(toks, i), self.ParameterStart(toks, i))
                    self.member_types.setdefault(t, set()).update(self.ClassesIn(toks, start, i))

    def ParameterStart(self, toks, i):
        j = i - 1
        depth = 0
        while j >= 0 and toks[j] not in (';', '{', '}'):
            if toks[j] in (')', ']'):
                depth += 1
            elif toks[j] in ('(', '['):
                if depth == 0:
                    return j + 1
                depth -= 1
            elif toks[j] == ',' and depth == 0 and not self.InAngles(toks, j):
                return j + 1
            j -= 1
        return j + 1

    @staticmethod
    def InAngles(toks, j):
        depth = 0
        for k in range(j, max(j - 40, -1), -1):
            if toks[k] in (';', '{', '}', '(', ')'):
                return False
            depth += (toks[k] == '>') - (toks[k] == '<')
            if depth < 0:
                return True
        return False

    @staticmethod
    def DeclaresVariable(toks, i):
        if i < 1 or i + 1 >= len(toks) or toks[i + 1] not in (';', '=', '{', '[', ',', ')', ':', '('):
            return False
        before = toks[i - 1]
        # `= *name;`, `(&name)` and `a > name)` use the name.
        if before in ('*', '&') and i > 1 and toks[i - 2] in USE_BEFORE:
            return False
        if before == '>' and not ClosesTemplate(toks, i - 1):
            return False
        return TypeLike(before) and before not in KEYWORDS | USE_BEFORE | {'class', 'struct', 'enum', 'goto'} \
            or before in BUILTIN_TYPES

    def DeclaresMember(self, toks, i):
        """A data member in a class body: `Type name;`, `Type name = ...;`, `Type name{...};`."""
        if i + 1 >= len(toks) or toks[i + 1] not in (';', '=', '{', '[', ':'):
            return False
        before = toks[i - 1]
        start = self.Statement(toks, i)
        if before == ',' and '(' not in toks[start:i] and '<' not in toks[start:i] and '{' not in toks[start:i]:
            return self.DeclaresMember(toks, start + 1) if start + 1 < i else False
        if before in ('class', 'struct', 'union', 'enum', 'namespace', 'goto') or before in USE_BEFORE:
            return False
        if not (TypeLike(before) and before not in KEYWORDS or before in BUILTIN_TYPES - {'const'}):
            return False
        start = self.Statement(toks, i)
        head = toks[start:i]
        if not head or head[0] in ('using', 'typedef', 'friend', 'enum', 'static_assert', 'return', 'template') \
                or '(' in head or head[-1] == 'operator':
            return False
        return True

    def Receivers(self, path, toks, i, context):
        """The classes the object before `.` or `->` at toks[i - 1] may be, or None when unknown."""
        j = i - 2
        if j < 0:
            return None
        r = toks[j]
        if r == 'this':
            return {context} if context else None
        if r == ')':
            k = Matching(toks, j, -1)
            if k > 0 and IsName(toks[k - 1]):
                found = self.returns.get(toks[k - 1])
                return found or None
            return None
        if r == ']':
            k = Matching(toks, j, -1)
            j = k - 1
            r = toks[j] if j >= 0 else ''
        if not IsName(r):
            return None
        # A member of a member: any declaration of that name. Else the nearest declaration before
        # the use in this file, else any.
        for k in range(j - 1, -1 if j < 1 or toks[j - 1] not in ('.', '->') else j - 1, -1):
            if toks[k] == r and self.DeclaresVariable(toks, k):
                start = max(self.Statement(toks, k), self.ParameterStart(toks, k))
                found = self.ClassesIn(toks, start, k)
                return found or None
        return self.member_types.get(r) or None

    def Uses(self):
        """(key or ('*', name), path, is_write) for every use of a name outside its declarations."""
        declared_at = {(path, i) for places in self.declared.values() for path, i, _ in places}
        names = {name for _, name in self.declared}
        owners = {}
        for cls, name in self.declared:
            owners.setdefault(name, set()).add(cls)
        for path, toks in self.files.items():
            for i, context, kind, pending in self.Walk(path):
                t = toks[i]
                if t not in names or (path, i) in declared_at:
                    continue
                write = i + 1 < len(toks) and toks[i + 1] == '=' or \
                    bool(pending and toks[i - 1] in (':', ',') and i + 1 < len(toks) and toks[i + 1] in ('(', '{'))
                before = toks[i - 1] if i else ''
                if before == '::':
                    q = Qualifier(toks, i)
                    if q in self.classes:
                        candidates = self.Chain(q)
                    elif q in self.namespaces or not q:
                        candidates = [None]
                    else:
                        yield ('*', t), path, write
                        continue
                elif before in ('.', '->'):
                    receivers = self.Receivers(path, toks, i, context)
                    candidates = [c for r in receivers or () for c in self.Chain(r)]
                    # Unknown, or a type that has no such member (a name declared twice): any class's.
                    if not any((c, t) in self.declared for c in candidates):
                        yield ('*', t), path, write
                        continue
                else:
                    chain = self.Chain(context) if context else []
                    candidates = [c for c in chain if (c, t) in self.declared]
                    if not candidates:
                        # A free function's, or, when none has the name, a member reached through a
                        # base the script cannot see (a macro's, a template's): any class's.
                        candidates = [None]
                        if None not in owners[t] and (context is None or not self.Known(context)) or \
                                context is not None and not self.Known(context):
                            yield ('*', t), path, write
                # A call through a derived class may reach each declaration up its chain.
                for c in candidates:
                    if (c, t) in self.declared:
                        yield (c, t), path, write


def Shown(key):
    cls, name = key
    return f'{cls}::{name}' if cls else name


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--fail', action='store_true', help='exit 1 when anything is listed')
    parser.add_argument('--seams', help='comma-separated seams in place of the table (for the script\'s tests)')
    args = parser.parse_args()
    seams = SEAMS if args.seams is None else set(filter(None, args.seams.split(',')))
    root = os.path.abspath(args.root)
    tree = Tree()
    for path in sources(root):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            tree.Read(path, f.read())
    tree.FirstPass()
    tree.SecondPass()
    reads = {}    # key -> set of 'product' / 'caller'
    writes = {}
    wild = {}
    for key, path, write in tree.Uses():
        where = 'caller' if path.startswith(CALLERS_ONLY) else 'product'
        (wild if key[0] == '*' else writes if write else reads).setdefault(
            key if key[0] != '*' else key[1], set()).add(where)
    found, unread, test_only = [], [], []
    seams_found = set()
    for key, places in tree.declared.items():
        cls, name = key
        product = [p for p in places if not p[0].startswith(CALLERS_ONLY)]
        if not product or name in LIBRARY_CALLED or key in tree.overrides:
            continue
        # A virtual function's new body, whatever it is called through.
        if cls is not None and any((base, name) in tree.declared for base in tree.Chain(cls)[1:]):
            continue
        kinds = {k for _, _, k in product}
        used = reads.get(key, set()) | wild.get(name, set()) if cls is not None else reads.get(key, set())
        if cls is None:
            used |= wild.get(name, set())
        written = writes.get(key, set())
        if 'member' not in kinds:
            used |= written
        where = product[0][0]
        if not used and not written:
            found.append((where, Shown(key)))
        elif not used:
            unread.append((where, Shown(key)))
        elif 'product' not in used:
            if Shown(key) in seams:
                seams_found.add(Shown(key))
            else:
                test_only.append((where, Shown(key)))
    stale_dead = sorted(KNOWN_DEAD - {name for _, name in found}) if args.seams is None else []
    found = [(path, name) for path, name in found if args.seams is not None or name not in KNOWN_DEAD]
    for path, name in sorted(found):
        print(f'{path}: {name}')
    for path, name in sorted(unread):
        print(f'{path}: {name} (written, never read)')
    print(f'{len(found) + len(unread)} dead definition(s)')
    for path, name in sorted(test_only):
        print(f'{path}: {name} (called only by tests)')
    print(f'{len(test_only)} product function(s) called only by tests, beside {len(seams_found)} seam(s)')
    # A seam the product now calls, or that is gone, leaves the table.
    stale = sorted(seams - seams_found)
    for name in stale:
        print(f'{name}: named a seam, but not a product function that only tests call')
    for name in stale_dead:
        print(f'{name}: listed as known dead, but used or gone')
    return 1 if args.fail and (found or unread or test_only or stale or stale_dead) else 0


if __name__ == '__main__':
    sys.exit(main())
