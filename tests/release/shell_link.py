"""Reads what a Windows shortcut (.lnk, the Shell Link binary format) starts: its target's path,
its arguments and its icon. Enough of the format for the shortcuts an installer writes."""

import struct

HEADER_SIZE = 0x4C
HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80
LOCAL_BASE_PATH = 0x01   # LinkInfo flag: the target is on a local volume


class ShellLink:
    def __init__(self, target, arguments, icon_location, icon_index):
        self.target = target
        self.arguments = arguments
        self.icon_location = icon_location
        self.icon_index = icon_index


def _c_string(data, offset, wide):
    if wide:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    return data[offset:data.index(b"\0", offset)].decode("latin-1")


def _target(link_info):
    """The local path a LinkInfo names (its Unicode form when it has one)."""
    header_size, flags = struct.unpack_from("<II", link_info, 4)
    if not flags & LOCAL_BASE_PATH:
        raise ValueError("the shortcut's target is not on a local volume")
    base, suffix = struct.unpack_from("<I", link_info, 16)[0], struct.unpack_from("<I", link_info, 24)[0]
    if header_size >= 0x24:
        base_wide, suffix_wide = struct.unpack_from("<II", link_info, 28)
        return _c_string(link_info, base_wide, True) + _c_string(link_info, suffix_wide, True)
    return _c_string(link_info, base, False) + _c_string(link_info, suffix, False)


def read(path):
    with open(path, "rb") as link_file:
        data = link_file.read()
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ValueError(f"{path} is no shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & HAS_LINK_INFO:
        size = struct.unpack_from("<I", data, offset)[0]
        target = _target(data[offset:offset + size])
        offset += size
    strings = {}
    wide = bool(flags & IS_UNICODE)
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            size = count * (2 if wide else 1)
            text = data[offset + 2:offset + 2 + size]
            # Wine counts the terminating NUL too; Windows does not.
            strings[flag] = text.decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            offset += 2 + size
    return ShellLink(target, strings.get(HAS_ARGUMENTS, ""), strings.get(HAS_ICON_LOCATION, ""),
                     icon_index)
