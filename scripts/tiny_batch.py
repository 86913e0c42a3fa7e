"""The tiny batch the run-timing scripts share: 16 x 16 8-bit TIFFs written by hand (no library
needed) and the project that opens one, inverts it and saves the result."""
import os
import struct

ENTRIES = [(256, 3, 16), (257, 3, 16), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8), (277, 3, 1),
           (278, 3, 16), (279, 4, 256), (284, 3, 1)]


def _ifd():
    ifd = struct.pack("<H", len(ENTRIES))
    for tag, kind, number in ENTRIES:
        ifd += struct.pack("<HHI", tag, kind, 1)
        ifd += struct.pack("<HH", number, 0) if kind == 3 else struct.pack("<I", number)
    return ifd + struct.pack("<I", 0)


def tiny_tiffs(images, n):
    """The paths of n images t000000.tif ... in the folder images; those already there are kept."""
    os.makedirs(images, exist_ok=True)
    ifd = _ifd()
    paths = []
    for i in range(n):
        path = os.path.join(images, f"t{i:06d}.tif")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(b"II*\0" + struct.pack("<I", 8 + 256) + bytes((i + k) & 255 for k in range(256)) + ifd)
        paths.append(path)
    return paths


def write_list(path, paths):
    with open(path, "w") as f:
        f.write("\n".join(paths) + "\n")


def _rect(kind, top, left):
    return (f"<OpdTop{kind}1>{top}</OpdTop{kind}1>\n<OpdLeft{kind}1>{left}</OpdLeft{kind}1>\n"
            f"<OpdBot{kind}1>{top + 90}</OpdBot{kind}1>\n<OpdRght{kind}1>{left + 120}</OpdRght{kind}1>")


def invert_project(path, first, saved, listed=None):
    """Opens first (or, with listed, each of those paths in turn), inverts it and saves it to saved."""
    if listed is None:
        opened = f"<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>{first}</OpdPathDest1>\n"
    else:
        opened = (f"<OpCode>122</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>{first}</OpdPathDest1>\n"
                  "<OpdListDest1>\n" + "\n".join(listed) + "\n</OpdListDest1>\n")
    with open(path, "w") as f:
        f.write(f"""<?xml version="1.0" ?>
<Proj>
<OpLog>
<Op>
{opened}{_rect("Dest", 10, 10)}
</Op>
<Op>
<OpCode>5</OpCode>
<OpdIdSrc1>1</OpdIdSrc1>
<OpdIdDest1>2</OpdIdDest1>
{_rect("Src", 10, 10)}
{_rect("Dest", 10, 180)}
</Op>
<Op>
<OpCode>2</OpCode>
<OpdIdSrc1>2</OpdIdSrc1>
<OpdPathSrc1>{saved}</OpdPathSrc1>
{_rect("Src", 10, 180)}
<FType>1</FType>
</Op>
</OpLog>
<OpdLog>
</OpdLog>
</Proj>
""")
