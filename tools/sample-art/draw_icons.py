#!/usr/bin/env python3
"""Draws the game screen's button icons with ImageMagick's `convert`.

Each icon is 20 x 20 points, written at twice the size as resources/images/<name>@2x.png:
pencil (submit), happy and sad (the answer's result), game_last and game_next (moving),
game_tips (analysis), game_help (ask a friend), game_collect and game_collected (favourite);
and logo.png, the picture a share carries.

Usage: draw_icons.py
"""
import subprocess
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent.parent / "resources" / "images"
S = 40
WHITE = "#FFFFFF"
INK = "#35506E"
GOLD = "#F5A623"


def draw(name, ops):
    cmd = ["convert", "-size", f"{S}x{S}", "xc:none", "-strokewidth", "3"]
    for op in ops:
        cmd += op
    cmd += ["-strip", f"PNG32:{OUT / (name + '@2x.png')}"]
    subprocess.run(cmd, check=True)


def face(mouth):
    return [
        ["-fill", GOLD, "-stroke", WHITE, "-draw", "circle 20,20 20,3"],
        ["-fill", INK, "-stroke", "none", "-draw", "circle 14,16 14,13.5", "-draw", "circle 26,16 26,13.5"],
        ["-fill", "none", "-stroke", INK, "-draw", mouth],
    ]


draw("pencil", [
    ["-fill", WHITE, "-stroke", "none", "-draw", "polygon 8,28 28,8 33,13 13,33"],
    ["-fill", WHITE, "-draw", "polygon 8,28 13,33 5,36"],
    ["-fill", "#4FAAFE", "-draw", "line 25,11 30,16"],
])
draw("happy", face("bezier 12,24 20,32 28,24"))
draw("sad", face("bezier 12,30 20,22 28,30"))
draw("game_last", [["-fill", "none", "-stroke", WHITE, "-strokewidth", "4", "-draw", "polyline 24,8 12,20 24,32"]])
draw("game_next", [["-fill", "none", "-stroke", WHITE, "-strokewidth", "4", "-draw", "polyline 16,8 28,20 16,32"]])
draw("game_tips", [
    ["-fill", GOLD, "-stroke", "none", "-draw", "circle 20,16 20,5"],
    ["-fill", INK, "-draw", "rectangle 15,27 25,30", "-draw", "rectangle 16,32 24,35"],
])
draw("game_help", [
    ["-fill", "#4FAAFE", "-stroke", "none", "-draw", "roundrectangle 4,6 36,28 6,6"],
    ["-fill", "#4FAAFE", "-draw", "polygon 10,26 18,26 8,35"],
    ["-fill", WHITE, "-draw", "circle 12,17 12,15", "-draw", "circle 20,17 20,15", "-draw", "circle 28,17 28,15"],
])
STAR = "polygon 20,4 24.7,14.5 36,15.6 27.4,23.2 30,34.4 20,28.5 10,34.4 12.6,23.2 4,15.6 15.3,14.5"
draw("game_collect", [["-fill", "none", "-stroke", GOLD, "-draw", STAR]])
draw("game_collected", [["-fill", GOLD, "-stroke", GOLD, "-draw", STAR]])

# The game's logo, sent with a share: a question mark on the top bar's blue, 120 x 120 pixels.
subprocess.run(["convert", "-size", "120x120", "xc:none", "-fill", "#4FAAFE", "-draw", "roundrectangle 0,0 119,119 26,26",
                "-font", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "-pointsize", "84", "-fill", WHITE,
                "-gravity", "center", "-annotate", "+0+4", "?", "-strip", f"PNG32:{OUT / 'logo.png'}"], check=True)
