"""Reads the raw pixels of an X window dump (xwd -id WINDOW) and writes them as PNG."""
import struct
import zlib


class Shot:
    def __init__(self, width, height, bpp, masks, pixels):
        self.Width, self.Height, self.BitsPerPixel, self.Masks = width, height, bpp, masks
        self.Pixels = pixels  # row by row, raw values

    def at(self, x, y):
        return self.Pixels[y * self.Width + x]

    def rgb(self, x, y):
        """The pixel widened to 8 bits a channel."""
        v = self.at(x, y)
        out = []
        for m in self.Masks:
            shift = (m & -m).bit_length() - 1
            width = bin(m).count("1")
            c = (v & m) >> shift
            out.append((c * 255) // ((1 << width) - 1) if width else 0)
        return tuple(out)


def parse(data):
    fields = struct.unpack(">25I", data[:100])
    header_size = fields[0]
    width, height = fields[4], fields[5]
    byte_order, bpp, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    start = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"
    code = {8: "B", 16: "H", 32: "I"}[bpp]
    step = bpp // 8
    pixels = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        pixels.extend(struct.unpack(order + code * width, row))
    return Shot(width, height, bpp, masks, pixels)


def write_png(shot, path):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = bytearray()
    for y in range(shot.Height):
        raw.append(0)
        for x in range(shot.Width):
            raw.extend(shot.rgb(x, y))
    ihdr = struct.pack(">IIBBBBB", shot.Width, shot.Height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 6))
                + chunk(b"IEND", b""))
