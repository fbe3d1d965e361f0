#!/usr/bin/env python3
"""Makes TriggerPack.pdf: every printed target of the AR scene on a page of its own, at its
printed size (the target's width in the scene), with crop marks at its corners and its
title from content/agency.toml above it. Each target's JPEG goes into the PDF as it is, so
the printed piece is the very picture the tracker looks for.

Needs the built app: it asks the headless runner for the scene's targets and their widths.
Run from anywhere: content/VelmoraAR/make-trigger-pack.py [path/to/velmora]
"""
import os
import struct
import subprocess
import sys
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MM = 72 / 25.4  # PDF points per millimetre
MARGIN = 18 * MM  # paper around the trimmed piece, where the marks and the title go
MARK = 6 * MM  # the length of a crop mark
GAP = 2 * MM  # between a mark and the trim line, so no mark shows on a cut piece


def run(app, scenario):
    return subprocess.run([app, "run", "/dev/stdin"], input=scenario, text=True, capture_output=True, check=True,
                          cwd=ROOT).stdout.splitlines()


def targets(app):
    """(name, picture path, printed width in mm) of each target, in the scene's order."""
    found = [line.split()[1:3] for line in run(app, "load AR\nframes 2\ntargets\n") if line.startswith("target: ")]
    asks = "load AR\nframes 2\n" + "".join(f"get {name} ImageTarget.width\n" for name, _ in found)
    widths = [float(line.split()[1]) * 1000 for line in run(app, asks) if line.startswith("value: ")]
    return [(name, os.path.join(ROOT, path), width) for (name, path), width in zip(found, widths)]


def jpeg_size(data):
    """Width, height and colour channels from a JPEG's start-of-frame segment."""
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height, data[at + 9]
        at += 2 + length
    raise ValueError("no frame header")


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def stream(self, head, data):
        return self.add(b"<< " + head + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    def write(self, path, root):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        table = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, table)
        with open(path, "wb") as f:
            f.write(out)


def page_content(width, height, caption):
    """The drawing of one page: the picture filling the trim box, the eight crop marks, the
    caption above the top-left marks."""
    x0, y0, x1, y1 = MARGIN, MARGIN, MARGIN + width, MARGIN + height
    ops = [f"q {width:.3f} 0 0 {height:.3f} {x0:.3f} {y0:.3f} cm /Art Do Q", "0.5 w 0 G"]
    for x, out_x in ((x0, -1), (x1, 1)):
        for y, out_y in ((y0, -1), (y1, 1)):
            ops.append(f"{x + out_x * GAP:.3f} {y:.3f} m {x + out_x * (GAP + MARK):.3f} {y:.3f} l S")
            ops.append(f"{x:.3f} {y + out_y * GAP:.3f} m {x:.3f} {y + out_y * (GAP + MARK):.3f} l S")
    text = caption.encode("cp1252").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
    ops.append(f"BT /Title 10 Tf 0.063 0.094 0.157 rg {x0:.3f} {y1 + GAP + MARK + 3 * MM:.3f} Td".encode("ascii")
               .decode("ascii"))
    return "\n".join(ops).encode("ascii") + b" (" + text + b") Tj ET"


def main():
    app = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/src/app/velmora")
    with open(os.path.join(ROOT, "content/agency.toml"), "rb") as f:
        titles = {name: entry["title"] for name, entry in tomllib.load(f)["targets"].items()}
    pdf = Pdf()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pages_number = len(pdf.objects) + 1
    pdf.add(b"")  # the page tree, filled in once the pages are known
    pages = []
    for name, path, width_mm in targets(app):
        with open(path, "rb") as f:
            data = f.read()
        pixels_wide, pixels_high, channels = jpeg_size(data)
        width, height = width_mm * MM, width_mm * MM * pixels_high / pixels_wide
        space = b"/DeviceGray" if channels == 1 else b"/DeviceRGB"
        art = pdf.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent 8 "
                         b"/Filter /DCTDecode" % (pixels_wide, pixels_high, space), data)
        caption = f"{titles.get(name, name)} \u2013 {width_mm:.0f} \u00d7 {width_mm * pixels_high / pixels_wide:.0f} mm"
        content = pdf.stream(b"", page_content(width, height, caption))
        pages.append(pdf.add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.3f %.3f] /TrimBox [%.3f %.3f %.3f %.3f] "
            b"/Resources << /XObject << /Art %d 0 R >> /Font << /Title %d 0 R >> >> /Contents %d 0 R >>" %
            (pages_number, width + 2 * MARGIN, height + 2 * MARGIN, MARGIN, MARGIN, MARGIN + width,
             MARGIN + height, art, font, content)))
    pdf.objects[pages_number - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
        len(pages), b" ".join(b"%d 0 R" % p for p in pages))
    root = pdf.add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_number)
    pdf.write(os.path.join(HERE, "TriggerPack.pdf"), root)


if __name__ == "__main__":
    main()
