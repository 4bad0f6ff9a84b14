"""The files packed inside an NSIS installer made with `SetCompressor /SOLID lzma` (as
packaging/glimmerfall.nsi is): after the setup program's PE image, at a 512-byte boundary, comes
NSIS's first header, then one LZMA stream holding length-prefixed blocks (the script's header
first, then each packed file, the plugins and the uninstaller among them)."""

import lzma
import struct

FIRST_HEADER_MAGIC = b"\xef\xbe\xad\xdeNullsoftInst"   # after a 4-byte flags field
FIRST_HEADER_SIZE = 28
BLOCK_SIZE_MASK = 0x7FFFFFFF   # the top bit marks a block compressed on its own (not solid)


def _first_header(data):
    at = data.find(FIRST_HEADER_MAGIC)
    while at >= 0 and (at - 4) % 512:
        at = data.find(FIRST_HEADER_MAGIC, at + 1)
    if at < 0:
        raise ValueError("no NSIS data in the file")
    return at - 4


def blocks(data):
    """The blocks of a solid installer's data, in order."""
    stream = data[_first_header(data) + FIRST_HEADER_SIZE:]
    properties, dictionary_size = stream[0], struct.unpack_from("<I", stream, 1)[0]
    literal_bits, rest = properties % 9, properties // 9
    decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{
        "id": lzma.FILTER_LZMA1, "dict_size": dictionary_size,
        "lc": literal_bits, "lp": rest % 5, "pb": rest // 5}])
    plain = decoder.decompress(stream[5:])
    found, offset = [], 0
    while offset + 4 <= len(plain):
        size = struct.unpack_from("<I", plain, offset)[0] & BLOCK_SIZE_MASK
        found.append(plain[offset + 4:offset + 4 + size])
        offset += 4 + size
    return found


def programs(data):
    """The packed files that are Windows programs or libraries (PE images)."""
    return [block for block in blocks(data)
            if block[:2] == b"MZ" and len(block) > 0x40
            and block[struct.unpack_from("<I", block, 0x3C)[0]:][:4] == b"PE\0\0"]
