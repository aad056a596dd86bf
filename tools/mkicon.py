#!/usr/bin/env python3
"""Draws the Windows icon, data/dotmorph.ico, from the shapes of data/dotmorph.svg, and the
same images for X11 windows.

The icon is a rounded square, a stroked square and circles: this reads those elements,
rasterises them with 4 x 4 samples a pixel at 16, 24, 32, 48 and 256 pixels and writes them as
one .ico (32-bit images with alpha; the 256-pixel one as PNG, as Windows expects).
  tools/mkicon.py [SVG [ICO]]
With --x11, it writes instead a C++ header with the 16, 24, 32, 48 and 64-pixel images as the
items of an X11 window's _NET_WM_ICON property (width, height, then ARGB pixels row by row):
  tools/mkicon.py --x11 [SVG [HEADER]]   (platform/sdl2/icon.h)
"""
import re
import struct
import sys
import zlib

SAMPLES = 4
SIZES = (16, 24, 32, 48, 256)


def attrs(tag):
    return dict(re.findall(r'([\w-]+)="([^"]*)"', tag))


def colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def shapes(svg):
    """Each shape as (inside(x, y) -> bool, (r, g, b), opacity), in drawing order."""
    out = []
    for tag in re.findall(r"<(?:rect|circle)\b[^>]*>", svg):
        a = attrs(tag)
        opacity = float(a.get("opacity", "1"))
        if tag.startswith("<circle"):
            cx, cy, r = float(a["cx"]), float(a["cy"]), float(a["r"])
            out.append((lambda x, y, cx=cx, cy=cy, r=r: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                        colour(a["fill"]), opacity))
            continue
        x0, y0 = float(a["x"]), float(a["y"])
        x1, y1 = x0 + float(a["width"]), y0 + float(a["height"])
        rx = float(a.get("rx", "0"))
        if a.get("fill", "") not in ("", "none"):
            def inside(x, y, x0=x0, y0=y0, x1=x1, y1=y1, rx=rx):
                if not (x0 <= x <= x1 and y0 <= y <= y1):
                    return False
                cx = min(max(x, x0 + rx), x1 - rx)
                cy = min(max(y, y0 + rx), y1 - rx)
                return (x - cx) ** 2 + (y - cy) ** 2 <= rx * rx + 1e-9
            out.append((inside, colour(a["fill"]), opacity))
        if a.get("stroke", "none") != "none":
            h = float(a.get("stroke-width", "1")) / 2

            def ring(x, y, x0=x0, y0=y0, x1=x1, y1=y1, h=h):
                outer = x0 - h <= x <= x1 + h and y0 - h <= y <= y1 + h
                inner = x0 + h < x < x1 - h and y0 + h < y < y1 - h
                return outer and not inner
            out.append((ring, colour(a["stroke"]), opacity))
    return out


def render(items, view, size):
    """Premultiplied samples averaged into straight RGBA rows, top row first."""
    rows = []
    scale = view / size
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    r = g = b = a = 0.0
                    for inside, (cr, cg, cb), op in items:
                        if inside(x, y):
                            r, g, b = r * (1 - op) + cr * op, g * (1 - op) + cg * op, b * (1 - op) + cb * op
                            a = a * (1 - op) + op
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(c / n / alpha)) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def dib(rows, size):
    """An icon image: BITMAPINFOHEADER, BGRA rows bottom-up, an all-clear AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(sum(([r[i + 2], r[i + 1], r[i], r[i + 3]] for i in range(0, len(r), 4)), []))
                      for r in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


X11_SIZES = (16, 24, 32, 48, 64)


def x11_header(items, view):
    """The _NET_WM_ICON items of every X11 size as a C++ array."""
    values = []
    for size in X11_SIZES:
        values += [size, size]
        for row in render(items, view, size):
            for i in range(0, len(row), 4):
                r, g, b, a = row[i:i + 4]
                values.append(a << 24 | r << 16 | g << 8 | b)
    lines = ["// The program's icon for X11 windows: made by tools/mkicon.py --x11 from data/dotmorph.svg,",
             "// the source of the Windows icon too. Each image is its width, its height and its ARGB",
             "// pixels row by row, as _NET_WM_ICON holds it.",
             "#pragma once", "", "#include <cstdint>", "",
             "constexpr uint32_t IconImages[] = {"]
    for i in range(0, len(values), 8):
        lines.append("    " + " ".join(f"0x{v:08X}," for v in values[i:i + 8]))
    lines += ["};", ""]
    return "\n".join(lines)


def main():
    args = sys.argv[1:]
    x11 = bool(args) and args[0] == "--x11"
    if x11:
        args = args[1:]
    svg_path = args[0] if len(args) > 0 else "data/dotmorph.svg"
    out_path = args[1] if len(args) > 1 else ("platform/sdl2/icon.h" if x11 else "data/dotmorph.ico")
    svg = open(svg_path, encoding="utf-8").read()
    view = float(re.search(r'viewBox="0 0 ([\d.]+)', svg).group(1))
    items = shapes(svg)
    if x11:
        open(out_path, "w", encoding="utf-8").write(x11_header(items, view))
        return
    ico_path = out_path
    images = []
    for size in SIZES:
        rows = render(items, view, size)
        images.append((size, png(rows, size) if size >= 256 else dib(rows, size)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    open(ico_path, "wb").write(out)


if __name__ == "__main__":
    main()
