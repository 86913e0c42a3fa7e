#!/usr/bin/env python3
"""Lists the functions and methods that are declared or defined and never named again anywhere in
the tree (product folders, tests, benchmarks): a name that occurs once, where it is declared. Names
that the language or a library calls (overrides, Qt's event handlers and slots) are left out. Then
lists the product functions that only tests or benchmarks call (declared and defined in the product
folders, called nowhere there), except the seams below. Prints one line per name and the counts;
with --fail, exits 1 when either list is not empty (the test `dead_definitions` runs it so)."""
import argparse
import os
import re
import sys

SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc')
SKIP_TOP = {'build', 'docs', 'cmake', 'scripts', 'resources'}
TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|&&|\|\||<<|<=|>=|==|!=|\S')
# A preprocessor line ends a statement, whatever its last word.
DIRECTIVE = re.compile(r'^\s*#(.*)$', re.M)
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# Words before a name that make it a use, not a declaration.
USE_BEFORE = {'.', '->', '::', 'return', 'new', 'delete', '=', '(', ',', '!', '&&', '||', '?', ':', '+',
              '-', '/', '%', '<<', '>>', '[', 'throw', 'co_return', 'case', 'emit', '{', ';', '}', 'else',
              'sizeof', 'decltype'}
# Called by the system, a library or the language, never by name in the tree.
LIBRARY_CALLED = {'fdatasync', 'main', 'allocate', 'deallocate', 'construct'}
# Product functions that only tests and benchmarks call, on purpose: the seams, in four kinds. Every
# other function that only tests call is either called by the product or removed, and the test
# `dead_definitions` lists it.
# Hooks: a test answers in place of a person, a program, the system, a thread or the operation
# manager (dialog runners, question hooks, operation factories, memory and vector-level overrides,
# forced allocation failures, the placement mode set without a manager).
SEAM_HOOKS = {
    'OverrideMemoryStatus', 'SetAppendFailureForTesting', 'SetFileListDialogRunner',
    'SetHistogramAllocationFailureForTesting', 'SetImageMemoryCacheLimit', 'SetMenuTracker',
    'SetModalDialogRunner', 'SetOpenFileAsker', 'SetOperandDrawObserver', 'SetOperationFactory',
    'SetPlacementModeForTesting',
    'SetRegionSelectionOpener', 'SetSelection', 'SetSimdLevelCap', 'SetThreadStarter',
    'SetViewerProgram',
}
# What a window or dialog shows and keeps (its widgets, its current state), read by the GUI tests
# where a person would look at the screen.
SEAM_VIEWS = {
    'CalcWindowRect', 'CalibrationWindow', 'ChosenTitle', 'ClassCursor', 'CollectOpenDocuments',
    'ColourFromRef', 'CommandForOperationCode', 'CommandLine', 'ComponentBitmap', 'ComponentImage',
    'ComponentName', 'ComponentShown', 'CurrentMenuId', 'CurrentPoint', 'Curve', 'DocumentCounter', 'Drives',
    'EnablingTable', 'EraseBackground', 'FinishEdit', 'FirstView', 'Folder', 'Frame', 'HalfPositionValue',
    'HasProjectFile', 'HasSmoothBuffer', 'ImageList', 'ImagePath',
    'InfoDialog', 'KindCombo', 'LabelText', 'LineDevice', 'LineEnd', 'LinePen', 'LineStart', 'List',
    'MainWindow', 'MappingMode', 'Measurements', 'Model', 'NeighbourhoodDialog', 'Operand',
    'OperationCommandRanges', 'OperationPainter', 'PageDevice', 'PathEdit', 'Plot', 'PlotArea', 'Points',
    'Processing', 'ProfileWindow', 'ResamplePlanes', 'RowMark', 'SaveButton', 'Saved', 'Slider',
    'SmoothDoubleColumns', 'SmoothDoublePlane', 'SmoothDoubleRows', 'StartEdit', 'TimerRunning',
    'ToolbarAction', 'TotalDevice', 'TotalLogical', 'Tree', 'UnselectedNames', 'ValueList',
}
# Kernels and stages of the model that its callers run fused or inside a larger call (a slot, a
# step, a reader), kept as the pieces the tests check against hand-worked values; and the counters
# and states the tests read to see that work was done, memory returned or a lock held.
SEAM_STAGES = {
    'AddColour', 'AllocateIntBuffer', 'AllocateLabelPlane', 'BinaryDilate3x3', 'BinaryErode3x3',
    'BitmapBlock', 'BitmapBlockSize', 'Blocks8', 'BuildLevelList', 'CachedImageMemoryBytes', 'Capacity',
    'CatalogueCodeForCommand', 'ClusterEntries', 'CompareDoubles', 'CompareFloats', 'CompareUInts',
    'Convolve3x3Int', 'CopyX', 'CopyY', 'CountColour', 'DeleteDestinations', 'Failures', 'FftCopyCentred',
    'FindLevelIndex', 'FreeBytes', 'FreeThreeBuffers', 'GetCursorIds', 'GetFormatCode',
    'GetOperationTipRect', 'GetRightmostSourceRect', 'GetSwapFileHandlers', 'GreyCloseKernel',
    'GreyOpenKernel', 'GroupOf', 'HasLevelList', 'ImaginaryScale', 'IsLocked', 'IsReadableTiff',
    'LayerContourSlopes', 'LevelList', 'LevelScale', 'MakeSpectrumSymmetric', 'MappedBytes',
    'MeasureObjectRecordsInBands', 'MinValue', 'MirrorTaperMargins', 'ModeColour',
    'NearestExtreme', 'Negate', 'NeighbourOffsets', 'OperationFactory', 'PickReleaseVictim',
    'PickSwapVictim', 'PinCount', 'PlanesOf', 'ReadCache', 'ReadMemoryStatus', 'RecordFields', 'Requests', 'ReservedCountQuery',
    'RotatePlaneBSpline', 'RowCount', 'SimdLevelName', 'SobelComponents', 'SortOrder', 'Span',
    'TableEntries', 'TransferFile', 'WaitForWorkers', 'XorBufferWithBit',
}
# The manager's step state that only the tests read (the pending operation and its picking, the
# re-run, the undo records, the worker's end and time) and the tips' move after a scroll: the
# workbench keeps no copy of it and asks the manager only what it acts on.
SEAM_STEP_STATE = {
    'ElapsedMs', 'MoveOperationTips', 'Pending', 'RerunPending', 'Transactions', 'WaitingForSources',
    'WorkerEnded',
}
SEAMS = SEAM_HOOKS | SEAM_VIEWS | SEAM_STAGES | SEAM_STEP_STATE
KEYWORDS = {'volatile', 'if', 'for', 'while', 'switch', 'return', 'sizeof', 'catch', 'decltype', 'alignof', 'static_assert',
            'defined', 'operator', 'noexcept', 'throw', 'new', 'delete', 'template', 'typename'}


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith(('.', 'build')) or top in SKIP_TOP or not os.path.isdir(os.path.join(root, top)):
            continue
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(base, name), root)


def tokens_of(text):
    return TOKEN.findall(DIRECTIVE.sub(r'; \1 ;', COMMENT_OR_TEXT.sub(' ', text)))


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
    return any(TypeLike(a) and (b[0].isalpha() or b[0] == '_' or b in ('*', '&', '&&'))
               for a, b in zip(inner, inner[1:]))


def QualifierRoot(toks, i):
    """The first name of the qualified name that ends at toks[i] (`std` for std::numeric_limits<T>::max)."""
    j = i
    while j >= 2 and toks[j - 1] == '::':
        j -= 2
        if toks[j] == '>':
            depth = 0
            while j >= 0:
                depth += (toks[j] == '>') - (toks[j] == '<')
                if depth == 0:
                    break
                j -= 1
            j -= 1
    return toks[j] if j >= 0 else ''


def Declares(toks, i):
    """Whether the name at toks[i] is declared or defined there: `Ret Name(` or `Ret Class::Name(`,
    not followed by override or final (something else calls those)."""
    if i + 1 >= len(toks) or toks[i + 1] != '(' or i < 1:
        return False
    before = toks[i - 1]
    if before == '::' and QualifierRoot(toks, i) == 'std':
        return False
    if before == '::':
        if i < 3 or not TypeLike(toks[i - 3]) or toks[i - 3] in USE_BEFORE:
            return False
    elif before in USE_BEFORE or not TypeLike(before) or (before == '>' and not ClosesTemplate(toks, i - 1)):
        return False
    depth, j = 0, i + 1
    while j < len(toks):
        depth += toks[j] == '('
        depth -= toks[j] == ')'
        j += 1
        if depth == 0:
            break
    tail = toks[j:j + 4]
    return 'override' not in tail and 'final' not in tail and TypedParameters(toks, i + 1, j - 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--fail', action='store_true', help='exit 1 when anything is listed')
    parser.add_argument('--seams', help='comma-separated seams in place of the table (for the script\'s tests)')
    args = parser.parse_args()
    seams = SEAMS if args.seams is None else set(filter(None, args.seams.split(',')))
    root = os.path.abspath(args.root)
    occurrences = {}
    for path in sources(root):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            toks = tokens_of(f.read())
        for i, t in enumerate(toks):
            if t[0].isalpha() or t[0] == '_':
                occurrences.setdefault(t, []).append((path, toks, i))
    found = []
    test_only = []
    seams_found = set()
    for name, places in occurrences.items():
        if name in KEYWORDS or name in LIBRARY_CALLED or name.startswith('__'):
            continue
        product = [(path, toks, i) for path, toks, i in places if not path.startswith(('tests/', 'bench/'))]
        if not product or not all(Declares(toks, i) for _, toks, i in product):
            continue
        if len(product) == len(places):
            if len(places) <= 3:
                found.append((product[0][0], name))
        elif name in seams:
            seams_found.add(name)
        else:
            test_only.append((product[0][0], name))
    for path, name in sorted(found):
        print(f'{path}: {name}')
    print(f'{len(found)} dead definition(s)')
    for path, name in sorted(test_only):
        print(f'{path}: {name} (called only by tests)')
    print(f'{len(test_only)} product function(s) called only by tests, beside {len(seams_found)} seam(s)')
    # A seam the product now calls, or that is gone, leaves the table.
    stale = sorted(seams - seams_found)
    for name in stale:
        print(f'{name}: named a seam, but not a product function that only tests call')
    return 1 if args.fail and (found or test_only or stale) else 0


if __name__ == '__main__':
    sys.exit(main())
