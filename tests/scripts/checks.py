"""What the scripted runs' checkers share: the list of failures, the events log, PNG screenshots.

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from checks import check, load_events, of_kind, report  # noqa: E402

Standard library only.
"""
import json
import struct
import zlib

failures = []


def check(ok, message):
    """Records a failure unless ok; returns ok so that a check can guard the ones that depend on it."""
    if not ok:
        failures.append(message)
    return ok


def report():
    """Prints every failure; the exit status of the checker (1 when anything failed)."""
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


def load_events(path):
    """The events log written by --events: one JSON object a line."""
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def of_kind(log, kind):
    return [e for e in log if e["kind"] == kind]


def read_png(path):
    """Returns (width, height, channels, rows) of an 8-bit RGB or RGBA PNG; rows are bytearrays."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, width = 8, bytearray(), None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError("%s: unsupported PNG (depth %d, colour type %d)" % (path, depth, color))
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        c = channels
        if kind == 1:
            for i in range(c, stride):
                line[i] = (line[i] + line[i - c]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - c] if i >= c else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - c] if i >= c else 0
                b = prev[i]
                d = prev[i - c] if i >= c else 0
                p = a + b - d
                pa, pb, pd = abs(p - a), abs(p - b), abs(p - d)
                pred = a if pa <= pb and pa <= pd else (b if pb <= pd else d)
                line[i] = (line[i] + pred) & 255
        elif kind != 0:
            raise ValueError("%s: bad filter %d in row %d" % (path, kind, y))
        rows.append(line)
        prev = line
    return width, height, channels, rows


class Shot:
    def __init__(self, path):
        self.path = path
        self.width, self.height, self.channels, self.rows = read_png(path)

    def at(self, x, y):
        i = x * self.channels
        return tuple(self.rows[y][i:i + 3])
