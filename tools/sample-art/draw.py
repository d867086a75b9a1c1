#!/usr/bin/env python3
"""Draws the sample pictures with ImageMagick's `convert`.

Category logos: resources/sample-data/images/category/<id>.png, 120x120.
Puzzle pictures: resources/sample-data/images/puzzle/<id>.png, 400x300,
one function per picture below, named by the puzzle id it belongs to.
The questions themselves live in content/5.txt; where a picture is to be
counted, the function asserts the count the question's answer gives.

Usage: draw.py            draw everything
       draw.py 5003 logos draw only those
"""
import math
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
IMAGES = HERE.parent.parent / "resources" / "sample-data" / "images"
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
W, H = 400, 300

INK = "#2B3A55"
PAPER = "#FFF8E7"


def q(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def pts(points):
    return " ".join(f"{x:.1f},{y:.1f}" for x, y in points)


class Canvas:
    """Collects MVG primitives; each call draws with its own style."""

    def __init__(self, w=W, h=H, background=PAPER):
        self.w, self.h, self.background = w, h, background
        self.ops = []

    def _style(self, fill="none", stroke="none", width=1, dash=None):
        s = f"fill {q(fill)} stroke {q(stroke)} stroke-width {width} stroke-linecap round stroke-linejoin round"
        if dash:
            s += f" stroke-dasharray {dash[0]} {dash[1]}"
        return s

    def line(self, a, b, stroke=INK, width=4, dash=None):
        self.ops.append(f"{self._style(stroke=stroke, width=width, dash=dash)} line {a[0]:.1f},{a[1]:.1f} {b[0]:.1f},{b[1]:.1f}")

    def polyline(self, points, stroke=INK, width=4):
        self.ops.append(f"{self._style(stroke=stroke, width=width)} polyline {pts(points)}")

    def polygon(self, points, fill="none", stroke=INK, width=3):
        self.ops.append(f"{self._style(fill=fill, stroke=stroke, width=width)} polygon {pts(points)}")

    def rect(self, x0, y0, x1, y1, fill="none", stroke=INK, width=3, radius=0):
        style = self._style(fill=fill, stroke=stroke, width=width)
        if radius:
            self.ops.append(f"{style} roundrectangle {x0},{y0} {x1},{y1} {radius},{radius}")
        else:
            self.ops.append(f"{style} rectangle {x0},{y0} {x1},{y1}")

    def circle(self, c, r, fill="none", stroke=INK, width=3, dash=None):
        self.ops.append(f"{self._style(fill=fill, stroke=stroke, width=width, dash=dash)} circle {c[0]:.1f},{c[1]:.1f} {c[0] + r:.1f},{c[1]:.1f}")

    def ellipse(self, c, rx, ry, fill="none", stroke=INK, width=3):
        self.ops.append(f"{self._style(fill=fill, stroke=stroke, width=width)} ellipse {c[0]:.1f},{c[1]:.1f} {rx},{ry} 0,360")

    def path(self, d, fill="none", stroke=INK, width=3):
        self.ops.append(f"{self._style(fill=fill, stroke=stroke, width=width)} path {q(d)}")

    def text(self, x, y, s, size=24, fill=INK, anchor="middle"):
        # y is the baseline; nudge by a third of the size so (x, y) is the visual centre
        self.ops.append(f"fill {q(fill)} stroke none font-size {size} text-anchor {anchor} text {x},{y + size * 0.36:.1f} {q(s)}")

    def arrowhead(self, tip, angle, size=12, fill=INK):
        a = math.radians(angle)
        left = (tip[0] - size * math.cos(a - 0.45), tip[1] - size * math.sin(a - 0.45))
        right = (tip[0] - size * math.cos(a + 0.45), tip[1] - size * math.sin(a + 0.45))
        self.polygon([tip, left, right], fill=fill, stroke=fill, width=1)

    def save(self, path, colors=48):
        path.parent.mkdir(parents=True, exist_ok=True)
        cmd = ["convert", "-size", f"{self.w}x{self.h}", f"xc:{self.background}", "-font", FONT]
        for op in self.ops:
            cmd += ["-draw", op]
        cmd += ["-strip", "+dither", "-colors", str(colors), "-define", "png:compression-level=9", f"PNG8:{path}"]
        subprocess.run(cmd, check=True)


def regular(c, r, n, start=-90):
    return [(c[0] + r * math.cos(math.radians(start + 360 * i / n)),
             c[1] + r * math.sin(math.radians(start + 360 * i / n))) for i in range(n)]


def onClock(c, r, hours):
    a = math.radians(hours * 30)
    return (c[0] + r * math.sin(a), c[1] - r * math.cos(a))


def clockFace(cv, c, r, numbers=True):
    cv.circle(c, r, fill="white", stroke=INK, width=6)
    for h in range(12):
        cv.line(onClock(c, r - 4, h), onClock(c, r - (16 if h % 3 == 0 else 10), h), width=4 if h % 3 == 0 else 2)
        if numbers:
            x, y = onClock(c, r - 32, h or 12)
            cv.text(x, y, str(h or 12), size=20)


# ---------------------------------------------------------------- puzzles

def p5001(cv):
    """A triangle, two lines from the apex, one line across: 12 triangles."""
    apex, bl, br = (200, 30), (40, 270), (360, 270)
    cv.polygon([apex, bl, br], fill="#FFE08A", stroke=INK, width=4)
    for x in (147, 253):
        cv.line(apex, (x, 270))
    t = (170 - 30) / 240
    cv.line((200 + (40 - 200) * t, 170), (200 + (360 - 200) * t, 170))
    lines_from_apex, bases = 4, 2
    assert math.comb(lines_from_apex, 2) * bases == 12


def p5002(cv):
    """A 3x3 grid: 9 + 4 + 1 = 14 squares."""
    cv.rect(125, 75, 275, 225, fill="#BDE7FF", stroke=INK, width=4)
    for i in (1, 2):
        cv.line((125 + 50 * i, 75), (125 + 50 * i, 225))
        cv.line((125, 75 + 50 * i), (275, 75 + 50 * i))
    assert sum((3 - k + 1) ** 2 for k in (1, 2, 3)) == 14


def p5003(cv):
    """2 rows x 3 columns of 80x60 cells: C(3,2) * C(4,2) = 18 rectangles."""
    cv.rect(80, 90, 320, 210, fill="#C8F2C2", stroke=INK, width=4)
    for i in (1, 2):
        cv.line((80 + 80 * i, 90), (80 + 80 * i, 210))
    cv.line((80, 150), (320, 150))
    assert math.comb(3, 2) * math.comb(4, 2) == 18


def p5004(cv):
    """The character 田 drawn as a box with a cross: 4 small + 1 big square."""
    cv.rect(100, 50, 300, 250, fill="#FFF1F0", stroke="#D7263D", width=10, radius=6)
    cv.line((200, 50), (200, 250), stroke="#D7263D", width=10)
    cv.line((100, 150), (300, 150), stroke="#D7263D", width=10)


def cup(cv, x0, y0, x1, y1, label):
    inset = (x1 - x0) * 0.15
    cv.polygon([(x0, y0), (x1, y0), (x1 - inset, y1), (x0 + inset, y1)], fill="#EAF6FF", stroke=INK, width=4)
    cv.text((x0 + x1) / 2, (y0 + y1) / 2 + 4, label, size=26)


def pipe(cv, a, b):
    cv.line(a, b, stroke="#5B6B82", width=10)


def p5005(cv):
    """Water runs into A; the pipe to B is plugged, the one to C is open,
    and D only gets what spills over from near C's rim: C fills first."""
    cv.rect(168, 8, 232, 22, fill="#9AA5B1", stroke=INK, width=3)  # tap
    cv.rect(192, 22, 206, 36, fill="#9AA5B1", stroke=INK, width=3)
    cv.line((199, 40), (199, 58), stroke="#2D9CDB", width=6)
    pipe(cv, (178, 98), (84, 184))     # A -> B
    pipe(cv, (222, 98), (212, 184))    # A -> C
    pipe(cv, (246, 196), (318, 214))   # C -> D, just under C's rim
    cv.rect(121, 140, 141, 160, fill="#222222", stroke="#222222", width=2)  # plug on A -> B
    cv.text(166, 164, "堵住", size=16, fill="#D7263D")
    cup(cv, 160, 50, 240, 106, "A")
    cup(cv, 40, 184, 120, 250, "B")
    cup(cv, 170, 184, 250, 250, "C")
    cup(cv, 290, 214, 370, 280, "D")


def p5006(cv):
    """All odd one-digit numbers; only 9 is not a prime."""
    colors = ["#FF6B6B", "#4ECDC4", "#845EC2", "#FFB400"]
    for i, (n, col) in enumerate(zip([3, 5, 9, 7], colors)):
        c = (80 + 80 * i, 150)
        cv.circle(c, 30, fill=col, stroke="white", width=4)
        cv.text(c[0], c[1], str(n), size=30, fill="white")


def p5007(cv):
    """Two equal lines with outward and inward fins."""
    red = "#D7263D"
    cv.line((120, 100), (280, 100), stroke=red, width=6)
    for tip, d in (((120, 100), 1), ((280, 100), -1)):
        cv.line(tip, (tip[0] + 22 * d, 78), width=4)
        cv.line(tip, (tip[0] + 22 * d, 122), width=4)
    cv.line((120, 210), (280, 210), stroke=red, width=6)
    for tip, d in (((120, 210), -1), ((280, 210), 1)):
        cv.line(tip, (tip[0] + 22 * d, 188), width=4)
        cv.line(tip, (tip[0] + 22 * d, 232), width=4)


def p5008(cv):
    """Equal orange circles, one among big circles, one among small ones."""
    orange = "#FF8C1A"
    left, right = (110, 150), (300, 150)
    for c in regular(left, 72, 6):
        cv.circle(c, 33, fill="#B8C4D6", stroke="none", width=0)
    for c in regular(right, 40, 8):
        cv.circle(c, 9, fill="#B8C4D6", stroke="none", width=0)
    cv.circle(left, 22, fill=orange, stroke="none", width=0)
    cv.circle(right, 22, fill=orange, stroke="none", width=0)


def p5009(cv):
    """A clock seen in a mirror: the hour hand at 2, so it is really 10."""
    cv.text(200, 22, "镜子里的钟", size=18)
    cv.rect(95, 42, 305, 290, fill="#DDEFFC", stroke="#8FA7BF", width=8, radius=16)
    c = (200, 166)
    clockFace(cv, c, 88, numbers=False)
    cv.circle((200, 166 - 62), 5, fill=INK, stroke="none", width=0)  # the 12 o'clock dot
    cv.line(c, onClock(c, 48, 2), width=8)
    cv.line(c, onClock(c, 70, 0), width=5)
    cv.circle(c, 6, fill=INK, stroke="none", width=0)


def p5010(cv):
    cols = ["#FF6B6B", "#FFB400", "#4ECDC4"]
    for i, n in enumerate((3, 4, 5)):
        c = (60 + 95 * i, 150)
        start = -90 if n != 4 else -45
        cv.polygon(regular(c, 38, n, start), fill=cols[i], stroke=INK, width=3)
    cv.rect(300, 110, 380, 190, fill="white", stroke=INK, width=3, radius=8)
    cv.text(340, 150, "?", size=44, fill="#D7263D")


def gear(cv, c, teeth=10, rout=50, rin=41, phase=0.0, fill="#FFD166"):
    pointsList = []
    step = 360 / teeth
    for i in range(teeth):
        base = phase + i * step
        for da, r in ((0, rin), (step * 0.2, rout), (step * 0.5, rout), (step * 0.7, rin)):
            a = math.radians(base + da)
            pointsList.append((c[0] + r * math.cos(a), c[1] + r * math.sin(a)))
    cv.polygon(pointsList, fill=fill, stroke=INK, width=3)
    cv.circle(c, 9, fill="white", stroke=INK, width=3)


def p5011(cv):
    """Four meshing gears in a zigzag; A turns clockwise so D turns counter-clockwise."""
    centres = [(70, 180), (152, 128), (234, 180), (316, 128)]
    fills = ["#FFD166", "#06D6A0", "#FFD166", "#06D6A0"]
    for i, (c, f) in enumerate(zip(centres, fills)):
        gear(cv, c, phase=18 * i, fill=f)
        cv.text(c[0], c[1] + 66, "ABCD"[i], size=22)
    # clockwise arrow over A
    cx, cy, r = 70, 180, 62
    a0, a1 = math.radians(-150), math.radians(-70)
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
    cv.path(f"M {p0[0]:.1f} {p0[1]:.1f} A {r} {r} 0 0 1 {p1[0]:.1f} {p1[1]:.1f}", stroke="#D7263D", width=5)
    cv.arrowhead(p1, math.degrees(a1) + 90, size=16, fill="#D7263D")
    cv.text(70, 96, "顺时针", size=16, fill="#D7263D")


SEGMENTS = {
    "a": ((0, 0), (1, 0)), "b": ((1, 0), (1, 1)), "c": ((1, 1), (1, 2)),
    "d": ((0, 2), (1, 2)), "e": ((0, 1), (0, 2)), "f": ((0, 0), (0, 1)), "g": ((0, 1), (1, 1)),
}
DIGITS = {"6": "acdefg", "4": "bcfg"}


def match(cv, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    a2 = (a[0] + ux * 7, a[1] + uy * 7)
    b2 = (b[0] - ux * 7, b[1] - uy * 7)
    cv.line(a2, b2, stroke="#D9A35B", width=8)
    cv.circle(b2, 5, fill="#D7263D", stroke="none", width=0)


def p5012(cv):
    """6 + 4 = 4 in matches; moving the upright of + onto the 6 gives 8 - 4 = 4."""
    s, top = 50, 100

    def digit(x, ch):
        for seg in DIGITS[ch]:
            (ax, ay), (bx, by) = SEGMENTS[seg]
            match(cv, (x + ax * s, top + ay * s), (x + bx * s, top + by * s))

    mid = top + s
    digit(35, "6")
    match(cv, (118, mid), (162, mid))
    match(cv, (140, mid - 22), (140, mid + 22))
    digit(175, "4")
    match(cv, (250, mid - 12), (290, mid - 12))
    match(cv, (250, mid + 12), (290, mid + 12))
    digit(310, "4")


def scale(cv, cx, left, right):
    cv.polygon([(cx, 140), (cx - 26, 250), (cx + 26, 250)], fill="#C9D3E0", stroke=INK, width=3)
    cv.line((cx - 60, 140), (cx + 60, 140), width=6)
    for side, items in ((-1, left), (1, right)):
        px = cx + side * 50
        cv.line((px, 140), (px - 28, 190), width=2)
        cv.line((px, 140), (px + 28, 190), width=2)
        cv.path(f"M {px - 34} 190 Q {px} 212 {px + 34} 190 Z", fill="#E5E9F0", stroke=INK, width=3)
        for draw, x, y in items:
            draw(cv, px + x, y)


def watermelon(cv, x, y):
    cv.circle((x, y), 26, fill="#2EA043", stroke="#1B5E20", width=3)
    for dx in (-12, 0, 12):
        cv.path(f"M {x + dx} {y - 24} Q {x + dx * 1.6} {y} {x + dx} {y + 24}", stroke="#1B5E20", width=3)


def pineapple(cv, x, y):
    cv.polygon([(x - 6, y - 16), (x - 10, y - 30), (x, y - 20), (x + 10, y - 30), (x + 6, y - 16)], fill="#2EA043", stroke="#1B5E20", width=2)
    cv.ellipse((x, y), 13, 18, fill="#F2B705", stroke="#A67C00", width=2)


def apple(cv, x, y):
    cv.circle((x, y), 11, fill="#E03A3A", stroke="#8B1A1A", width=2)
    cv.line((x, y - 10), (x + 3, y - 17), stroke="#6B4226", width=3)


def p5013(cv):
    """1 watermelon = 2 pineapples, 1 pineapple = 3 apples: 1 watermelon = 6 apples."""
    cv.text(100, 40, "图一", size=20)
    cv.text(300, 40, "图二", size=20)
    scale(cv, 100, [(watermelon, 0, 166)], [(pineapple, -14, 172), (pineapple, 14, 172)])
    scale(cv, 300, [(pineapple, 0, 172)], [(apple, -14, 182), (apple, 12, 182), (apple, -1, 164)])


def p5014(cv):
    """Colour words in the wrong colours; the third, 蓝, is written in yellow."""
    cv.rect(20, 70, 380, 230, fill="#F4F4F4", stroke="#C9D3E0", width=3, radius=14)
    words = [("红", "#1E5BD8"), ("绿", "#E03A3A"), ("蓝", "#E8B400"), ("黄", "#2EA043")]
    for i, (w, col) in enumerate(words):
        x = 65 + 90 * i
        cv.text(x, 140, w, size=70, fill=col)
        cv.text(x, 205, str(i + 1), size=18, fill="#7A869A")


GRID = ["83583698", "38825386", "65389823", "89836538", "23688359"]


def p5015(cv):
    """A grid of look-alike digits with ten 3s."""
    assert sum(row.count("3") for row in GRID) == 10
    for r, row in enumerate(GRID):
        for c, ch in enumerate(row):
            cv.text(60 + 40 * c, 60 + 45 * r, ch, size=32, fill=INK)


def face(points, u, v):
    o = points
    return lambda s, t: (o[0] + s * u[0] + t * v[0], o[1] + s * u[1] + t * v[1])


def p5016(cv):
    """A die showing 5 on top, 1 and 3 at the front: 2 is underneath."""
    cv.line((40, 262), (360, 262), stroke="#B08968", width=6)
    F, L, B, R, P = (200, 160), (122, 115), (200, 70), (278, 115), (200, 250)
    cv.polygon([F, L, B, R], fill="white", stroke=INK, width=4)
    cv.polygon([F, L, (122, 205), P], fill="#E7EBF0", stroke=INK, width=4)
    cv.polygon([F, R, (278, 205), P], fill="#CBD3DD", stroke=INK, width=4)
    top = face(L, (78, 45), (78, -45))
    left = face(L, (78, 45), (0, 90))
    right = face(F, (78, -45), (0, 90))
    for s, t in ((.25, .25), (.75, .25), (.5, .5), (.25, .75), (.75, .75)):
        cv.ellipse(top(s, t), 8, 5, fill=INK, stroke="none", width=0)
    cv.ellipse(left(.5, .5), 10, 12, fill="#D7263D", stroke="none", width=0)
    for s, t in ((.25, .25), (.5, .5), (.75, .75)):
        cv.ellipse(right(s, t), 6, 8, fill=INK, stroke="none", width=0)


def p5017(cv):
    """A coin rolling once round a fixed coin of the same size turns twice."""
    fixed, moving = (150, 150), (260, 150)
    cv.circle(fixed, 110, stroke="#8FA7BF", width=3, dash=(8, 7))
    cv.circle(fixed, 55, fill="#F2C14E", stroke="#A67C00", width=4)
    cv.circle(moving, 55, fill="#FFE08A", stroke="#A67C00", width=4)
    cv.text(150, 150, "固定", size=22, fill="#6B4F00")
    cv.line((260, 175), (260, 120), stroke="#D7263D", width=5)
    cv.arrowhead((260, 112), -90, size=16, fill="#D7263D")
    cv.path("M 256 60 A 110 110 0 0 0 150 40", stroke="#D7263D", width=4)
    cv.arrowhead((146, 40), 180, size=14, fill="#D7263D")
    cv.text(318, 64, "滚一圈", size=18, fill="#D7263D")


def p5018(cv):
    """A U-tube with a narrow and a wide arm, water about to be poured in."""
    glass, edge = "#EAF6FF", "#5B6B82"
    # one outline: narrow left arm, wide right arm, a channel along the bottom
    cv.polygon([(112, 80), (112, 238), (308, 238), (308, 80), (272, 80), (272, 226), (128, 226), (128, 80)], fill=glass, stroke=edge, width=3)
    cv.text(120, 270, "细管", size=18)
    cv.text(290, 270, "粗管", size=18)
    cv.path("M 70 30 Q 100 20 118 64", stroke="#2D9CDB", width=7)
    cv.arrowhead((120, 72), 70, size=14, fill="#2D9CDB")
    cv.text(52, 30, "倒水", size=16, fill="#2D9CDB")


def p5019(cv):
    """Rows of a, b, a x b."""
    rows = [["2", "3", "6"], ["4", "5", "20"], ["3", "7", "?"]]
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            x0, y0 = 80 + 80 * c, 60 + 60 * r
            cv.rect(x0, y0, x0 + 80, y0 + 60, fill="#FFF1C9" if c < 2 else "#D9F2E6", stroke=INK, width=3)
            cv.text(x0 + 40, y0 + 30, v, size=30, fill="#D7263D" if v == "?" else INK)
    assert 3 * 7 == 21


def p5020(cv):
    cv.rect(0, 250, 400, 300, fill="#A7D49B", stroke="none", width=0)
    for i in range(8):
        a = math.radians(45 * i)
        cv.line((60 + 36 * math.cos(a), 60 + 36 * math.sin(a)), (60 + 50 * math.cos(a), 60 + 50 * math.sin(a)), stroke="#F2A900", width=4)
    cv.circle((60, 60), 26, fill="#FFD23F", stroke="#F2A900", width=3)
    cv.rect(190, 170, 210, 250, fill="#8B5A2B", stroke="#5C3A1A", width=2)
    cv.circle((200, 140), 48, fill="#3FA34D", stroke="#2B7A36", width=3)
    for x, label in ((100, "A"), (300, "B")):
        cv.circle((x, 272), 16, fill="white", stroke=INK, width=3)
        cv.text(x, 272, label, size=20)


def p5021(cv):
    """Fold along the dashed line: A lands on C."""
    cv.rect(100, 50, 300, 250, fill="white", stroke=INK, width=4)
    cv.line((200, 40), (200, 260), stroke="#D7263D", width=3, dash=(10, 7))
    for (x, y), label in (((140, 100), "A"), ((260, 200), "B"), ((260, 100), "C"), ((140, 200), "D")):
        cv.circle((x, y), 6, fill=INK, stroke="none", width=0)
        cv.text(x + 18, y - 16, label, size=20)


def p5022(cv):
    c = (200, 150)
    clockFace(cv, c, 118)
    cv.line(c, onClock(c, 60, 4), width=9)
    cv.line(c, onClock(c, 88, 0), width=5)
    cv.circle(c, 7, fill=INK, stroke="none", width=0)


def p5023(cv):
    """A stepped pile, 3x3 then 2x2 then 1, flush at the back corner: 14 blocks."""
    a, cw, ch = 38, 38 * math.cos(math.radians(30)), 38 * math.sin(math.radians(30))
    ox, oy = 200, 110

    def proj(x, y, z):
        return (ox + (x - y) * cw, oy + (x + y) * ch - z * a)

    cubes = [(x, y, z) for z, n in enumerate((3, 2, 1)) for x in range(n) for y in range(n)]
    assert len(cubes) == 14
    for x, y, z in sorted(cubes, key=lambda p: (p[0] + p[1] + p[2], p[2])):
        top = [proj(x, y, z + 1), proj(x + 1, y, z + 1), proj(x + 1, y + 1, z + 1), proj(x, y + 1, z + 1)]
        right = [proj(x + 1, y, z), proj(x + 1, y + 1, z), proj(x + 1, y + 1, z + 1), proj(x + 1, y, z + 1)]
        left = [proj(x, y + 1, z), proj(x + 1, y + 1, z), proj(x + 1, y + 1, z + 1), proj(x, y + 1, z + 1)]
        cv.polygon(top, fill="#FFD166", stroke=INK, width=2)
        cv.polygon(right, fill="#EF8354", stroke=INK, width=2)
        cv.polygon(left, fill="#F4A261", stroke=INK, width=2)


def mouse(cv, x, y):
    for dx in (-11, 11):
        cv.circle((x + dx, y - 12), 8, fill="#B8C4D6", stroke=INK, width=2)
    cv.circle((x, y), 16, fill="#B8C4D6", stroke=INK, width=2)
    for dx in (-6, 6):
        cv.circle((x + dx, y - 2), 2.5, fill=INK, stroke="none", width=0)
    cv.circle((x, y + 7), 3, fill="#FF8FA3", stroke="none", width=0)


def p5024(cv):
    """Three paths braided over four levels; each level swaps two neighbouring
    lanes with an S-curve, so every crossing is a clear X. A ends in the middle."""
    lanes = [80, 200, 320]
    levels = [75, 117, 159, 201, 243]
    swaps = [(0, 1), (1, 2), (0, 1), (1, 2)]
    at = {"A": 0, "B": 1, "C": 2}
    paths = {k: f"M {lanes[v]} 62 L {lanes[v]} {levels[0]}" for k, v in at.items()}
    for (i, j), y0, y1 in zip(swaps, levels, levels[1:]):
        ym = (y0 + y1) / 2
        for k, lane in list(at.items()):
            to = j if lane == i else i if lane == j else lane
            x0, x1 = lanes[lane], lanes[to]
            paths[k] += f" C {x0} {ym} {x1} {ym} {x1} {y1}"
            at[k] = to
    for k, d in paths.items():
        cv.path(d + f" L {lanes[at[k]]} 256", stroke="#7A869A", width=6)
    for k, x in zip("ABC", lanes):
        mouse(cv, x, 40)
        cv.text(x - 32, 36, k, size=20)
    cv.polygon([(180, 292), (220, 292), (220, 266), (180, 278)], fill="#FFD23F", stroke="#C99700", width=3)
    for x in (80, 320):
        cv.text(x, 276, "×", size=28, fill="#D7263D")
    assert at["A"] == 1


def p5025(cv):
    """Seven circles, some nested, some overlapping."""
    circles = [((200, 150), 112), ((155, 128), 45), ((242, 128), 45), ((200, 196), 36),
               ((340, 58), 32), ((58, 248), 22), ((130, 200), 14)]
    assert len(circles) == 7
    for c, r in circles:
        cv.circle(c, r, stroke=INK, width=4)


PUZZLES = {int(name[1:]): fn for name, fn in globals().items() if name.startswith("p5") and callable(fn)}

# ---------------------------------------------------------------- logos

LOGOS = {
    1: ("#FF8C1A", "脑", "circle"),
    2: ("#2D9CDB", "字", "square"),
    3: ("#27AE60", "数", "hexagon"),
    4: ("#16A2A8", "识", "circle"),
    5: ("#EF476F", "图", "square"),
    6: ("#7E57C2", "理", "hexagon"),
}


def logo(cid):
    colour, ch, shape = LOGOS[cid]
    cv = Canvas(120, 120, background="none")
    if shape == "circle":
        cv.circle((60, 60), 56, fill=colour, stroke="white", width=4)
    elif shape == "square":
        cv.rect(6, 6, 114, 114, fill=colour, stroke="white", width=4, radius=24)
    else:
        cv.polygon(regular((60, 60), 58, 6, 0), fill=colour, stroke="white", width=4)
    cv.circle((92, 28), 11, fill="#FFE066", stroke="white", width=3)
    cv.text(60, 62, ch, size=62, fill="white")
    cv.save(IMAGES / "category" / f"{cid}.png", colors=64)


def main(args):
    wanted = set(args)
    if not wanted or "logos" in wanted:
        for cid in LOGOS:
            logo(cid)
    for pid, fn in sorted(PUZZLES.items()):
        if wanted and str(pid) not in wanted:
            continue
        cv = Canvas()
        fn(cv)
        cv.save(IMAGES / "puzzle" / f"{pid}.png")


if __name__ == "__main__":
    main(sys.argv[1:])
