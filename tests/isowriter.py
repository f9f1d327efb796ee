#!/usr/bin/python3
"""A small ISO 9660 image writer for the tests and the demo.

The model is a tree of Dir, File and Link nodes held by an Image. layout()
gives every node its sectors; write() serialises the image. Besides plain
images it can craft what the usual mastering tools never write: records that
fill a sector exactly, directories placed outside the directory area, records
that loop back to an ancestor, very deep trees, files beyond 4 GiB in a sparse
image, truncated images.

Standard library only. As a command it makes an image of a host tree:
    isowriter.py [options] OUTPUT.iso TREE
"""

import argparse
import os
import struct
import sys

SECTOR = 2048
SYSTEM_SECTORS = 16
MAX_RECORD = 255

# Primary volume descriptor, byte offsets.
PVD_TYPE = 0
PVD_STANDARD_ID = 1
PVD_VERSION = 6
PVD_SYSTEM_ID = 8
PVD_VOLUME_ID = 40
PVD_SPACE_SIZE = 80
PVD_SET_SIZE = 120
PVD_SEQUENCE_NUMBER = 124
PVD_BLOCK_SIZE = 128
PVD_PATH_TABLE_SIZE = 132
PVD_L_TABLE = 140
PVD_L_TABLE_OPTIONAL = 144
PVD_M_TABLE = 148
PVD_M_TABLE_OPTIONAL = 152
PVD_ROOT_RECORD = 156
PVD_VOLUME_SET_ID = 190
PVD_PUBLISHER_ID = 318
PVD_PREPARER_ID = 446
PVD_APPLICATION_ID = 574
PVD_COPYRIGHT_FILE = 702
PVD_ABSTRACT_FILE = 739
PVD_BIBLIOGRAPHIC_FILE = 776
PVD_CREATION_DATE = 813
PVD_MODIFICATION_DATE = 830
PVD_EXPIRATION_DATE = 847
PVD_EFFECTIVE_DATE = 864
PVD_FILE_STRUCTURE_VERSION = 881

# Directory record, byte offsets.
DR_LENGTH = 0
DR_EXTENDED_LENGTH = 1
DR_EXTENT = 2
DR_DATA_LENGTH = 10
DR_DATE = 18
DR_FLAGS = 25
DR_UNIT_SIZE = 26
DR_INTERLEAVE_GAP = 27
DR_SEQUENCE_NUMBER = 28
DR_ID_LENGTH = 32
DR_ID = 33
FLAG_DIRECTORY = 0x02

# Path table record, byte offsets.
PT_ID_LENGTH = 0
PT_EXTENDED_LENGTH = 1
PT_EXTENT = 2
PT_PARENT = 6
PT_ID = 8

DESCRIPTOR_PRIMARY = 1
DESCRIPTOR_TERMINATOR = 255
RECORD_DATE = bytes([124, 1, 1, 0, 0, 0, 0])  # 2024-01-01 00:00:00 GMT
VOLUME_DATE = b"2024010100000000\x00"
NO_DATE = b"0000000000000000\x00"

DOT = object()  # the "." and ".." records of a directory
DOTDOT = object()


def both16(value):
    return struct.pack("<H", value) + struct.pack(">H", value)


def both32(value):
    return struct.pack("<I", value) + struct.pack(">I", value)


def sectors_for(length):
    return (length + SECTOR - 1) // SECTOR


def padded(text, width):
    if isinstance(text, str):
        text = text.encode("ascii")
    return text[:width].ljust(width, b" ")


SP_ENTRY = b"SP\x07\x01\xbe\xef\x00"  # opens the system use of the root's "."


def nm_entry(name):
    """A Rock-Ridge-like alternate name entry for a record's system use."""
    if isinstance(name, str):
        name = name.encode()
    return b"NM" + bytes([5 + len(name), 1, 0]) + name


class File:
    """A file record and its data. `extent` places the data at a chosen
    sector (anywhere, even beyond 4 GiB) instead of in the data area;
    `identifier` replaces the recorded name bytes as a whole."""

    def __init__(self, name, data=b"", identifier=None, system_use=b"",
                 extent=None):
        self.name = name
        self.data = data
        self.identifier = identifier
        self.system_use = system_use
        self.extent = extent
        self.sector = None  # set by the layout

    @property
    def size(self):
        return len(self.data)


class Dir:
    """A directory. `placement` is "area" (with the other directories),
    "before_root" (in sectors below the root directory) or "after_data"
    (after every file's data). `exact_fill` stretches the system use of the
    records so that they end exactly at each sector's end."""

    def __init__(self, name, children=(), identifier=None, system_use=b"",
                 placement="area", in_path_table=True, exact_fill=False):
        self.name = name
        self.children = list(children)
        self.identifier = identifier
        self.system_use = system_use
        self.placement = placement
        self.in_path_table = in_path_table
        self.exact_fill = exact_fill
        self.sector = None
        self.length = None
        self.parent = None
        self.records = None  # [[node, position, added system use]] after layout

    def add(self, *nodes):
        self.children.extend(nodes)
        return self


class Link:
    """A directory record that is not a directory of its own: it points at
    `target` (a Dir, for loops) or at a raw `extent` and `length`."""

    def __init__(self, name, target=None, extent=0, length=SECTOR,
                 identifier=None, system_use=b"", flags=FLAG_DIRECTORY):
        self.name = name
        self.target = target
        self.extent = extent
        self.length = length
        self.identifier = identifier
        self.system_use = system_use
        self.flags = flags


def dir_chain(names, leaf_children=()):
    """Nested directories names[0]/names[1]/...; returns (top, bottom)."""
    top = bottom = Dir(names[0])
    for name in names[1:]:
        deeper = Dir(name)
        bottom.add(deeper)
        bottom = deeper
    bottom.add(*leaf_children)
    return top, bottom


class Image:
    """The image: the root Dir and the choices of layout. `layout` orders the
    directories breadth first ("bfs") or depth first ("dfs"); `versions`
    adds ";1" to file identifiers; the optional path tables are copies or 0;
    `tail_sectors` pads the end; `truncate` cuts the image to that many
    bytes; `sp_marker` puts an SP entry on the root's "." record."""

    def __init__(self, root=None, system_id="PLAYSTATION", volume_id="DISCGRAFT",
                 layout="bfs", versions=True, optional_l_table=False,
                 optional_m_table=False, tail_sectors=0, truncate=None,
                 sp_marker=False):
        self.root = root if root is not None else Dir("")
        self.system_id = system_id
        self.volume_id = volume_id
        self.layout_order = layout
        self.versions = versions
        self.optional_l_table = optional_l_table
        self.optional_m_table = optional_m_table
        self.tail_sectors = tail_sectors
        self.truncate = truncate
        self.sp_marker = sp_marker
        self.total_sectors = None

    # ---- the model -------------------------------------------------------

    def identifier(self, node):
        if node.identifier is not None:
            return node.identifier
        name = node.name.encode("ascii")
        if isinstance(node, File) and self.versions:
            name += b";1"
        return name

    def directories(self, order=None):
        """Every Dir of the tree (Links excluded), root first."""
        order = order or self.layout_order
        result = []
        pending = [self.root]
        while pending:
            node = pending.pop(0)
            result.append(node)
            subdirs = [c for c in node.children if isinstance(c, Dir)]
            for child in subdirs:
                child.parent = node
            if order == "dfs":
                pending[:0] = subdirs
            else:
                pending.extend(subdirs)
        return result

    def files(self):
        """(directory names, File) for every file record, in the order of a
        depth-first walk with records in the order they stand."""
        result = []

        def walk(node, names):
            for child in node.children:
                if isinstance(child, File):
                    result.append((names, child))
                elif isinstance(child, Dir):
                    walk(child, names + (child.name,))

        walk(self.root, ())
        return result

    # ---- layout ----------------------------------------------------------

    def record_length(self, node, directory, extra=0):
        if node is DOT or node is DOTDOT:
            return DR_ID + 1 + len(self.dot_system_use(node, directory))
        ident = self.identifier(node)
        return DR_ID + len(ident) + (1 - len(ident) % 2) + len(node.system_use) + extra

    def dot_system_use(self, node, directory):
        """An SP entry on the root's "." makes readers look for Rock Ridge
        entries such as NM in the other records."""
        if node is DOT and directory is self.root and self.sp_marker:
            return SP_ENTRY
        return b""

    def pack(self, directory):
        """Places the records of a directory in its sectors; returns the
        directory's length in bytes (whole sectors)."""
        nodes = [DOT, DOTDOT] + directory.children
        placed = []  # [node, position, extra system use bytes]
        sector_start = 0
        position = 0
        for node in nodes:
            length = self.record_length(node, directory)
            if length > MAX_RECORD:
                raise ValueError("record longer than 255 bytes")
            if position + length > sector_start + SECTOR:
                self.fill(directory, placed, sector_start, position)
                sector_start += SECTOR
                position = sector_start
            placed.append([node, position, 0])
            position += length
        self.fill(directory, placed, sector_start, position)
        directory.records = placed
        return sector_start + SECTOR

    def fill(self, directory, placed, sector_start, position):
        if not directory.exact_fill:
            return
        gap = sector_start + SECTOR - position
        in_sector = [p for p in placed if p[1] >= sector_start]
        for entry in reversed(in_sector):
            room = MAX_RECORD - self.record_length(entry[0], directory, entry[2])
            take = min(room, gap)
            entry[2] += take
            gap -= take
        shift = 0
        for entry in in_sector:  # positions move by the growth before them
            entry[1] += shift
            shift += entry[2]

    def layout(self):
        dirs = self.directories()
        table = self.path_table_dirs()
        table_size = len(self.path_table(table, "<"))
        table_sectors = sectors_for(table_size)
        sector = SYSTEM_SECTORS + 2
        self.l_table = sector
        sector += table_sectors
        self.l_table_optional = 0
        if self.optional_l_table:
            self.l_table_optional = sector
            sector += table_sectors
        self.m_table = sector
        sector += table_sectors
        self.m_table_optional = 0
        if self.optional_m_table:
            self.m_table_optional = sector
            sector += table_sectors
        for d in dirs:
            d.length = self.pack(d)
        groups = {"before_root": [], "area": [], "after_data": []}
        for d in dirs:
            groups[d.placement if d is not self.root else "area"].append(d)
        for d in groups["before_root"] + groups["area"]:
            d.sector = sector
            sector += d.length // SECTOR
        end = sector
        for _, f in self.files():
            if f.extent is not None:
                f.sector = f.extent
                end = max(end, f.extent + sectors_for(f.size))
            else:
                f.sector = sector
                sector += sectors_for(f.size)
        for d in groups["after_data"]:
            d.sector = sector
            sector += d.length // SECTOR
        self.total_sectors = max(sector, end) + self.tail_sectors
        return self

    # ---- serialisation ---------------------------------------------------

    def record(self, node, directory, extra=0, in_descriptor=False):
        if node is DOT:
            ident, target, flags = b"\x00", directory, FLAG_DIRECTORY
            system_use = b"" if in_descriptor else self.dot_system_use(node, directory)
        elif node is DOTDOT:
            ident, flags, system_use = b"\x01", FLAG_DIRECTORY, b""
            target = directory.parent or directory
        else:
            ident, system_use = self.identifier(node), node.system_use
            target = node
            flags = FLAG_DIRECTORY if isinstance(node, Dir) else 0
        if isinstance(target, Dir):
            extent, length = target.sector, target.length
        elif isinstance(target, Link):
            flags = target.flags
            if target.target is not None:
                extent, length = target.target.sector, target.target.length
            else:
                extent, length = target.extent, target.length
        else:
            extent, length = target.sector, target.size
        body = bytearray(DR_ID)
        body[DR_EXTENT:DR_EXTENT + 8] = both32(extent)
        body[DR_DATA_LENGTH:DR_DATA_LENGTH + 8] = both32(length)
        body[DR_DATE:DR_DATE + 7] = RECORD_DATE
        body[DR_FLAGS] = flags
        body[DR_SEQUENCE_NUMBER:DR_SEQUENCE_NUMBER + 4] = both16(1)
        body[DR_ID_LENGTH] = len(ident)
        body += ident
        if len(ident) % 2 == 0:
            body += b"\x00"
        body += system_use + bytes(extra)
        body[DR_LENGTH] = len(body)
        return bytes(body)

    def directory_bytes(self, directory):
        data = bytearray(directory.length)
        for node, position, extra in directory.records:
            rec = self.record(node, directory, extra)
            data[position:position + len(rec)] = rec
        return bytes(data)

    def path_table_dirs(self):
        """Directories in path table order: by level, then by parent."""
        result = []
        level = [self.root]
        while level:
            result.extend(level)
            level = [c for d in level for c in d.children
                     if isinstance(c, Dir) and c.in_path_table]
        return result

    def path_table(self, dirs, endian):
        numbers = {id(d): i + 1 for i, d in enumerate(dirs)}
        data = bytearray()
        for d in dirs:
            ident = b"\x00" if d is self.root else self.identifier(d)
            parent = 1 if d is self.root else numbers[id(d.parent)]
            data += bytes([len(ident), 0])
            data += struct.pack(endian + "IH", d.sector or 0, parent)
            data += ident
            if len(ident) % 2:
                data += b"\x00"
        return bytes(data)

    def descriptor(self, table_size):
        pvd = bytearray(SECTOR)
        pvd[PVD_TYPE] = DESCRIPTOR_PRIMARY
        pvd[PVD_STANDARD_ID:PVD_STANDARD_ID + 5] = b"CD001"
        pvd[PVD_VERSION] = 1
        pvd[PVD_SYSTEM_ID:PVD_SYSTEM_ID + 32] = padded(self.system_id, 32)
        pvd[PVD_VOLUME_ID:PVD_VOLUME_ID + 32] = padded(self.volume_id, 32)
        pvd[PVD_SPACE_SIZE:PVD_SPACE_SIZE + 8] = both32(self.total_sectors & 0xFFFFFFFF)
        pvd[PVD_SET_SIZE:PVD_SET_SIZE + 4] = both16(1)
        pvd[PVD_SEQUENCE_NUMBER:PVD_SEQUENCE_NUMBER + 4] = both16(1)
        pvd[PVD_BLOCK_SIZE:PVD_BLOCK_SIZE + 4] = both16(SECTOR)
        pvd[PVD_PATH_TABLE_SIZE:PVD_PATH_TABLE_SIZE + 8] = both32(table_size)
        struct.pack_into("<I", pvd, PVD_L_TABLE, self.l_table)
        struct.pack_into("<I", pvd, PVD_L_TABLE_OPTIONAL, self.l_table_optional)
        struct.pack_into(">I", pvd, PVD_M_TABLE, self.m_table)
        struct.pack_into(">I", pvd, PVD_M_TABLE_OPTIONAL, self.m_table_optional)
        root = self.record(DOT, self.root, in_descriptor=True)
        pvd[PVD_ROOT_RECORD:PVD_ROOT_RECORD + len(root)] = root
        for offset, width in ((PVD_VOLUME_SET_ID, 128), (PVD_PUBLISHER_ID, 128),
                              (PVD_PREPARER_ID, 128), (PVD_APPLICATION_ID, 128),
                              (PVD_COPYRIGHT_FILE, 37), (PVD_ABSTRACT_FILE, 37),
                              (PVD_BIBLIOGRAPHIC_FILE, 37)):
            pvd[offset:offset + width] = b" " * width
        pvd[PVD_CREATION_DATE:PVD_CREATION_DATE + 17] = VOLUME_DATE
        pvd[PVD_MODIFICATION_DATE:PVD_MODIFICATION_DATE + 17] = VOLUME_DATE
        pvd[PVD_EXPIRATION_DATE:PVD_EXPIRATION_DATE + 17] = NO_DATE
        pvd[PVD_EFFECTIVE_DATE:PVD_EFFECTIVE_DATE + 17] = NO_DATE
        pvd[PVD_FILE_STRUCTURE_VERSION] = 1
        return bytes(pvd)

    def write(self, path):
        """Writes the image; the gaps are left as holes (a sparse file)."""
        if self.total_sectors is None:
            self.layout()
        table = self.path_table_dirs()
        l_table = self.path_table(table, "<")
        m_table = self.path_table(table, ">")
        terminator = bytearray(SECTOR)
        terminator[PVD_TYPE] = DESCRIPTOR_TERMINATOR
        terminator[PVD_STANDARD_ID:PVD_STANDARD_ID + 5] = b"CD001"
        terminator[PVD_VERSION] = 1
        pieces = [(SYSTEM_SECTORS, self.descriptor(len(l_table))),
                  (SYSTEM_SECTORS + 1, bytes(terminator)),
                  (self.l_table, l_table), (self.m_table, m_table)]
        if self.l_table_optional:
            pieces.append((self.l_table_optional, l_table))
        if self.m_table_optional:
            pieces.append((self.m_table_optional, m_table))
        for d in self.directories():
            pieces.append((d.sector, self.directory_bytes(d)))
        for _, f in self.files():
            pieces.append((f.sector, f.data))
        size = self.total_sectors * SECTOR
        if self.truncate is not None:
            size = self.truncate
        with open(path, "wb") as out:
            for sector, data in pieces:
                start = sector * SECTOR
                if start >= size or not data:
                    continue
                out.seek(start)
                out.write(data[:size - start])
            out.truncate(size)
        return self


# ---- a host tree as an image ---------------------------------------------

def iso_order(identifier):
    """Sort key of ISO 9660 for file identifiers: name, then extension, each
    compared as if padded with blanks."""
    name, _, extension = identifier.partition(b";")[0].partition(b".")
    return (name.ljust(MAX_RECORD), extension.ljust(MAX_RECORD))


def tree_to_dir(path, name="", nm=False):
    """Builds a Dir from a host directory as mastering tools do: names in
    capitals, a file name without extension ending in ".", the records
    sorted by their identifiers."""
    node = Dir(name.upper(), system_use=nm_entry(name) if nm and name else b"")
    for entry in os.listdir(path):
        full = os.path.join(path, entry)
        system_use = nm_entry(entry) if nm else b""
        if os.path.isdir(full):
            node.add(tree_to_dir(full, entry, nm))
        else:
            with open(full, "rb") as f:
                data = f.read()
            iso_name = entry.upper()
            if "." not in iso_name:
                iso_name += "."
            node.add(File(iso_name, data, system_use=system_use))
    node.children.sort(key=lambda c: iso_order(c.name.encode("ascii")))
    return node


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Makes an ISO 9660 image of a host directory tree.")
    parser.add_argument("output")
    parser.add_argument("tree")
    parser.add_argument("--system-id", default="PLAYSTATION")
    parser.add_argument("--volume-id", default="DISCGRAFT")
    parser.add_argument("--layout", choices=("bfs", "dfs"), default="bfs")
    parser.add_argument("--no-version", action="store_true",
                        help="file identifiers without the ;1 suffix")
    parser.add_argument("--optional-l-table", action="store_true",
                        help="write the optional copy of the type-L path table")
    parser.add_argument("--nm", action="store_true",
                        help="append an NM name entry to every record")
    parser.add_argument("--tail-sectors", type=int, default=0)
    args = parser.parse_args(argv)
    image = Image(tree_to_dir(args.tree, nm=args.nm), system_id=args.system_id,
                  volume_id=args.volume_id, layout=args.layout,
                  versions=not args.no_version,
                  optional_l_table=args.optional_l_table,
                  tail_sectors=args.tail_sectors, sp_marker=args.nm)
    image.layout().write(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
