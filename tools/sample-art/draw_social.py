#!/usr/bin/env python3
"""Draws the share sheet's five button images with ImageMagick's `convert` into
resources/images/: share_button_{w,p,x,q,k}.png, 100x100 (shown at 50x50 points on a 2x screen).
"""
import math
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent
OUT = HERE.parent.parent / "resources" / "images"
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
S = 100


def draw(name, ops, size=S, background="none"):
    cmd = ["convert", "-size", f"{size}x{size}", f"xc:{background}", "-font", FONT]
    for op in ops:
        cmd += op
    cmd += ["-strip", "-define", "png:exclude-chunks=date,time", f"PNG32:{OUT / name}"]
    subprocess.run(cmd, check=True)


def disc(colour):
    return ["-fill", colour, "-stroke", "none", "-draw", f"circle 50,50 50,3"]


def white(mvg):
    return ["-fill", "white", "-stroke", "none", "-draw", mvg]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    # WeChat: two chat bubbles.
    draw("share_button_w.png", [
        disc("#1AAD19"),
        white("ellipse 42,44 22,18 0,360"), white("polygon 28,56 24,70 38,60"),
        ["-fill", "#1AAD19", "-draw", "circle 35,40 35,43.5", "-draw", "circle 49,40 49,43.5"],
        ["-fill", "#1AAD19", "-draw", "ellipse 62,60 20,16 0,360"],
        white("ellipse 62,60 17,14 0,360"), white("polygon 72,70 78,80 66,72"),
        ["-fill", "#1AAD19", "-draw", "circle 56,57 56,59.5", "-draw", "circle 68,57 68,59.5"],
    ])
    # Moments: a shutter of six coloured blades.
    colours = ["#F44336", "#FF9800", "#FFEB3B", "#4CAF50", "#2196F3", "#9C27B0"]
    ops = [disc("#FFFFFF"), ["-fill", "none", "-stroke", "#DDDDDD", "-strokewidth", "2", "-draw", "circle 50,50 50,4"]]
    for i, c in enumerate(colours):
        a0, a1 = math.radians(i * 60 - 90), math.radians(i * 60 - 30)
        p = lambda r, a: f"{50 + r * math.cos(a):.1f},{50 + r * math.sin(a):.1f}"
        ops.append(["-stroke", "none", "-fill", c, "-draw",
                    f"polygon 50,50 {p(36, a0)} {p(36, (a0 + a1) / 2)} {p(36, a1)}"])
    ops.append(["-fill", "white", "-draw", "circle 50,50 50,36"])
    draw("share_button_p.png", ops)
    # Weibo: an eye on a red disc.
    draw("share_button_x.png", [
        disc("#E6162D"),
        white("ellipse 48,56 28,20 0,360"),
        ["-fill", "#222222", "-draw", "ellipse 46,58 12,10 0,360"],
        ["-fill", "white", "-draw", "circle 43,55 43,58"],
        ["-fill", "none", "-stroke", "#FF9933", "-strokewidth", "5", "-draw", "arc 56,16 88,48 260,20"],
    ])
    # QQ: a penguin.
    draw("share_button_q.png", [
        disc("#1296DB"),
        ["-fill", "#1C1C1C", "-draw", "ellipse 50,52 20,28 0,360"],
        white("ellipse 50,60 13,18 0,360"),
        white("circle 43,38 43,42.5"), white("circle 57,38 57,42.5"),
        ["-fill", "#1C1C1C", "-draw", "circle 43,38 43,40", "-draw", "circle 57,38 57,40"],
        ["-fill", "#FFB300", "-draw", "ellipse 50,47 6,3 0,360"],
        ["-fill", "#E53935", "-draw", "rectangle 34,50 66,55"],
        ["-fill", "#FFB300", "-draw", "ellipse 40,80 8,4 0,360", "-draw", "ellipse 60,80 8,4 0,360"],
    ])
    # Qzone: a star on yellow.
    star = []
    for i in range(10):
        r = 34 if i % 2 == 0 else 15
        a = math.radians(-90 + i * 36)
        star.append(f"{50 + r * math.cos(a):.1f},{52 + r * math.sin(a):.1f}")
    draw("share_button_k.png", [disc("#FFB400"), white("polygon " + " ".join(star))])


if __name__ == "__main__":
    main()
