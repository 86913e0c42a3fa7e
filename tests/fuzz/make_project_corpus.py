#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_projects into the folder given: the tests' golden projects, one
project per operation code holding a record of that code (with open-file blocks making its sources),
one log holding every code, and projects with comments, calibration, palettes and file lists."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
ROWS = ROOT / "operations" / "catalogue" / "operation_rows.inc"
GOLDEN = ROOT / "tests" / "workbench" / "projects"

ROW = re.compile(r'OZO_OPERATION_ROW\((\d+), "[^"]*", \w+, (\d+), (\d+),')
LAYOUT = re.compile(r"\b(NO_RECORD|SOURCES|SELECTION|SAVE|OPEN|FILE_LIST|SET_VALUE)\b")


def rows():
    text = ROWS.read_text()
    starts = [m for m in ROW.finditer(text)]
    for i, m in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(text)
        layout = LAYOUT.search(text, m.end(), end)
        yield int(m.group(1)), int(m.group(2)), layout.group(1) if layout else "NO_RECORD"


def rect(name, top, left):
    return [f"<OpdTop{name}>{top}</OpdTop{name}>", f"<OpdLeft{name}>{left}</OpdLeft{name}>",
            f"<OpdBot{name}>{top + 90}</OpdBot{name}>", f"<OpdRght{name}>{left + 120}</OpdRght{name}>"]


def open_block(dest, path="/data/in.tif"):
    return ["<Op>", "<OpCode>1</OpCode>", f"<OpdIdDest1>{dest}</OpdIdDest1>",
            f"<OpdPathDest1>{path}</OpdPathDest1>"] + rect("Dest1", 10, 10 + 150 * dest) + ["</Op>"]


def record(code, sources, layout, first_source, dest):
    lines = [f"<OpCode>{code}</OpCode>"]
    ids = list(range(first_source, first_source + sources))
    if layout in ("SOURCES", "SELECTION"):
        lines += [f"<OpdIdSrc{k}>{i}</OpdIdSrc{k}>" for k, i in enumerate(ids, 1)]
        lines.append(f"<OpdIdDest1>{dest}</OpdIdDest1>")
        for k, i in enumerate(ids, 1):
            lines += rect(f"Src{k}", 10, 10 + 150 * i)
        lines += rect("Dest1", 200, 10 + 150 * dest)
        if layout == "SELECTION":
            lines += ["<OpdTopSelect>2</OpdTopSelect>", "<OpdLeftSelect>3</OpdLeftSelect>",
                      "<OpdBotSelect>9</OpdBotSelect>", "<OpdRghtSelect>12</OpdRghtSelect>"]
    elif layout == "SAVE":
        lines += [f"<OpdIdSrc1>{first_source}</OpdIdSrc1>", "<OpdPathSrc1>/data/out &lt;1&gt;.tif</OpdPathSrc1>"]
        lines += rect("Src1", 10, 160) + ["<FType>1</FType>"]
    elif layout in ("OPEN", "FILE_LIST"):
        lines += [f"<OpdIdDest1>{dest}</OpdIdDest1>", "<OpdPathDest1>/data/a&#10;b.tif</OpdPathDest1>"]
        if layout == "FILE_LIST":
            lines += ["<OpdListDest1>", "/data/a.tif", "/data/b &amp;c.tif", "</OpdListDest1>"]
        lines += rect("Dest1", 10, 10 + 150 * dest)
    elif layout == "SET_VALUE":
        lines += [f"<OpdIdDest1>{dest}</OpdIdDest1>", "<OpdVal>-2.5e-3</OpdVal>"] + rect("Dest1", 10, 160)
    return ["<Op>"] + lines + ["</Op>"]


def project(blocks, settings=None, operands=None):
    out = ['<?xml version="1.0" ?>', "<Proj>"]
    if settings:
        out += ["<ProjectSettings>"] + settings + ["</ProjectSettings>"]
    out += ["<OpLog>"] + blocks + ["</OpLog>", "<OpdLog>"] + (operands or []) + ["</OpdLog>", "</Proj>"]
    return "".join(line + "\n" for line in out)


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for path in GOLDEN.glob("*.ozj"):
        (folder / f"golden_{path.stem}").write_text(path.read_text().replace("@DIR@", "/data"))

    every = []
    for code, sources, layout in rows():
        blocks = []
        for i in range(1, sources + 1):
            blocks += open_block(i)
        blocks += record(code, sources, layout, 1, sources + 1)
        (folder / f"code_{code:03d}").write_text(project(blocks))
        if layout != "NO_RECORD":
            every += record(code, sources, layout, 1, 10 + code)
    (folder / "every_code").write_text(project(open_block(1) + open_block(2) + open_block(3) + every))

    settings = ["<ProjectCommt>cells &lt;b&gt; &amp;#10; line&#10;two&#13;</ProjectCommt>",
                "<UnitsPerPixel>5.00000000000000000e-001</UnitsPerPixel>",
                "<MetersPerUnit>1.00000000000000002e-003</MetersPerUnit>"]
    operands = ["<Opd>", "<OpdId>1</OpdId>", "<OpdCommt>plate &lt;1&gt;</OpdCommt>", "<OpdPalette>9</OpdPalette>",
                "<OpdGamma>2.20000000000000018e+000</OpdGamma>", "</Opd>",
                "<Opd>", "<OpdId>2</OpdId>", "<OpdPalette>3</OpdPalette>", "<OpdLookUpMethod>2</OpdLookUpMethod>", "</Opd>"]
    two = open_block(1) + record(5, 1, "SOURCES", 1, 2)
    (folder / "comments_palettes").write_text(project(two, settings, operands))
    (folder / "comments_crlf").write_text(project(two, settings, operands).replace("\n", "\r\n"))
    file_list = record(122, 0, "FILE_LIST", 0, 1) + record(5, 1, "SOURCES", 1, 2) + record(2, 1, "SAVE", 2, 0)
    (folder / "file_list_chain").write_text(project(file_list, settings, operands[:6]))


if __name__ == "__main__":
    main()
