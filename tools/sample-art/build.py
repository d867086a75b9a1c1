#!/usr/bin/env python3
"""Turns the puzzle sources in content/ into resources/sample-data/*.json.

content/categories.txt: one category a line, "<id> | <name>".
content/<id>.txt: one puzzle a line,
    <difficulty>[*] | <question> | <correct answer> | <wrong> ; <wrong> ... | <analysis>
A "*" after the difficulty means the puzzle has a picture, images/puzzle/<id>.png.
Blank lines and lines starting with "#" are skipped.

Puzzle ids are <category id> * 1000 + <line number among puzzles>, answer ids
<puzzle id> * 10 + <position>. The correct answer's position is picked by a
generator seeded with the puzzle id, so rebuilding gives the same files.
"""
import json
import random
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
DATA = HERE.parent.parent / "resources" / "sample-data"


def fields(line, path, lineno):
    parts = [p.strip() for p in line.split("|")]
    if any(p == "" for p in parts):
        sys.exit(f"{path}:{lineno}: empty field")
    return parts


def readCategories():
    cats = []
    path = HERE / "content" / "categories.txt"
    for lineno, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        cid, name = fields(line, path, lineno)
        cats.append({"id": int(cid), "name": name, "image": f"/images/category/{cid}.png"})
    return cats


def readPuzzles(cat):
    path = HERE / "content" / f"{cat['id']}.txt"
    puzzles = []
    for lineno, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = fields(line, path, lineno)
        if len(parts) != 5:
            sys.exit(f"{path}:{lineno}: expected 5 fields, got {len(parts)}")
        level, title, correct, wrong, analysis = parts
        pictured = level.endswith("*")
        pid = cat["id"] * 1000 + len(puzzles) + 1
        wrongs = [w.strip() for w in wrong.split(";")]
        texts = list(wrongs)
        texts.insert(random.Random(pid).randrange(len(wrongs) + 1), correct)
        puzzles.append({
            "id": pid,
            "category_id": cat["id"],
            "category_name": cat["name"],
            "title": title,
            "difficulty": int(level.rstrip("*")),
            "image": f"/images/puzzle/{pid}.png" if pictured else "",
            "analysis": analysis,
            "answers": [
                {"id": pid * 10 + i + 1, "puzzle_id": pid, "answer": t,
                 "correct": 1 if t == correct else 0}
                for i, t in enumerate(texts)
            ],
        })
    return puzzles


def write(path, value):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(value, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


def main():
    cats = readCategories()
    write(DATA / "categories.json", cats)
    for cat in cats:
        write(DATA / "puzzles" / f"{cat['id']}.json", readPuzzles(cat))


if __name__ == "__main__":
    main()
