#!/usr/bin/env python3
"""Checks resources/sample-data the way the puzzle server and the game read it.

Exits 1 and lists every problem found; prints the category counts either way.
Usage: check.py [sample-data folder]
"""
import json
import struct
import sys
from collections import Counter
from pathlib import Path

DATA = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent.parent / "resources" / "sample-data"

MIN_PUZZLES = 300
BIG_CATEGORY = 130          # one category must fill more than a page of 100
LOGO_SIZE, LOGO_BYTES = (120, 120), 15 * 1024
PICTURE_BYTES = 40 * 1024
FOLDER_BYTES = 2 * 1024 * 1024
MAX_ANSWER_CHARS = 12

problems = []


def problem(where, text):
    problems.append(f"{where}: {text}")


def load(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        problem(path.relative_to(DATA), f"cannot read JSON ({e})")
        return None


def imageSize(path):
    """(width, height) of a PNG or JPEG, or None."""
    data = path.read_bytes()
    if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 < len(data):
            if data[i] != 0xFF:
                return None
            marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack(">HH", data[i + 5:i + 9])
                return w, h
            i += 2 + length
    return None


def checkImage(where, url, prefix, exts, size=None, maxBytes=None, near=None):
    if not url.startswith(prefix) or not url.endswith(exts):
        problem(where, f"image {url!r} should look like {prefix}<id>{'|'.join(exts)}")
        return None
    path = DATA / url.lstrip("/")
    if not path.is_file():
        problem(where, f"image {url} is missing")
        return None
    dims = imageSize(path)
    if dims is None:
        problem(where, f"image {url} is not a PNG or JPEG")
    elif size and dims != size:
        problem(where, f"image {url} is {dims[0]}x{dims[1]}, expected {size[0]}x{size[1]}")
    elif near and not all(abs(a - b) <= b // 4 for a, b in zip(dims, near)):
        problem(where, f"image {url} is {dims[0]}x{dims[1]}, expected about {near[0]}x{near[1]}")
    if maxBytes and path.stat().st_size > maxBytes:
        problem(where, f"image {url} is {path.stat().st_size} bytes, over {maxBytes}")
    return path


def isInt(v):
    return isinstance(v, int) and not isinstance(v, bool)


def checkPuzzle(cat, p, where, answerIds, puzzleIds, titles, positions, pictures):
    keys = {"id", "category_id", "category_name", "title", "difficulty", "image", "analysis", "answers"}
    if not isinstance(p, dict) or set(p) != keys:
        problem(where, f"keys should be exactly {sorted(keys)}")
        return
    pid = p["id"]
    if not isInt(pid) or pid in puzzleIds:
        problem(where, f"id {pid!r} is not a unique integer")
    puzzleIds.add(pid)
    if p["category_id"] != cat["id"]:
        problem(where, f"category_id {p['category_id']!r} != {cat['id']}")
    if p["category_name"] != cat["name"]:
        problem(where, f"category_name {p['category_name']!r} != {cat['name']!r}")
    for field in ("title", "analysis"):
        if not isinstance(p[field], str) or not p[field].strip():
            problem(where, f"{field} is empty")
    if isinstance(p["title"], str):
        if p["title"] in titles:
            problem(where, f"same title as puzzle {titles[p['title']]}")
        titles[p["title"]] = pid
    if not isInt(p["difficulty"]) or not 1 <= p["difficulty"] <= 5:
        problem(where, f"difficulty {p['difficulty']!r} is not 1-5")
    if not isinstance(p["image"], str):
        problem(where, "image is not text")
    elif p["image"]:
        path = checkImage(where, p["image"], f"/images/puzzle/{pid}", (".png", ".jpg"),
                          near=(400, 300), maxBytes=PICTURE_BYTES)
        if path:
            pictures.add(path.name)
    answers = p["answers"]
    if not isinstance(answers, list) or not 2 <= len(answers) <= 6:
        problem(where, "needs 2 to 6 answers")
        return
    correct = [i for i, a in enumerate(answers) if isinstance(a, dict) and a.get("correct") == 1]
    if len(correct) != 1:
        problem(where, f"{len(correct)} correct answers, expected exactly one")
    else:
        positions[(len(answers), correct[0])] += 1
    texts = set()
    for i, a in enumerate(answers):
        aw = f"{where} answer {i + 1}"
        if not isinstance(a, dict) or set(a) != {"id", "puzzle_id", "answer", "correct"}:
            problem(aw, "keys should be exactly id, puzzle_id, answer, correct")
            continue
        if a["id"] != pid * 10 + i + 1:
            problem(aw, f"id {a['id']!r}, expected {pid * 10 + i + 1}")
        if a["id"] in answerIds:
            problem(aw, f"answer id {a['id']} used twice")
        answerIds.add(a["id"])
        if a["puzzle_id"] != pid:
            problem(aw, f"puzzle_id {a['puzzle_id']!r} != {pid}")
        if a["correct"] not in (0, 1) or not isInt(a["correct"]):
            problem(aw, f"correct {a['correct']!r} is not 0 or 1")
        text = a["answer"]
        if not isinstance(text, str) or not 1 <= len(text.strip()) <= MAX_ANSWER_CHARS:
            problem(aw, f"answer {text!r} should be 1-{MAX_ANSWER_CHARS} characters")
        if text in texts:
            problem(aw, f"answer {text!r} appears twice")
        texts.add(text)


def main():
    cats = load(DATA / "categories.json")
    if not isinstance(cats, list) or not cats:
        problem("categories.json", "should be a non-empty array")
        return report({})
    if [c.get("id") for c in cats] != list(range(1, len(cats) + 1)):
        problem("categories.json", "ids should be 1..N in order")
    if len({c.get("name") for c in cats}) != len(cats):
        problem("categories.json", "category names repeat")
    answerIds, puzzleIds, titles, pictures = set(), set(), {}, set()
    positions, counts, levels = Counter(), {}, Counter()
    for cat in cats:
        where = f"category {cat.get('id')}"
        if set(cat) != {"id", "name", "image"} or not isinstance(cat["name"], str) or not cat["name"]:
            problem(where, "keys should be exactly id, name, image, with a name")
            continue
        checkImage(where, cat["image"], f"/images/category/{cat['id']}", (".png",), size=LOGO_SIZE, maxBytes=LOGO_BYTES)
        puzzles = load(DATA / "puzzles" / f"{cat['id']}.json")
        if not isinstance(puzzles, list):
            problem(where, "puzzle file should be an array")
            continue
        ids = [p.get("id") for p in puzzles if isinstance(p, dict)]
        if ids != sorted(ids):
            problem(where, "puzzles are not in ascending id order")
        for p in puzzles:
            checkPuzzle(cat, p, f"puzzle {p.get('id') if isinstance(p, dict) else '?'}",
                        answerIds, puzzleIds, titles, positions, pictures)
            if isinstance(p, dict) and isInt(p.get("difficulty")):
                levels[p["difficulty"]] += 1
        counts[cat["name"]] = (len(puzzles), sum(1 for p in puzzles if isinstance(p, dict) and p.get("image")))
    total = sum(n for n, _ in counts.values())
    if total < MIN_PUZZLES:
        problem("all", f"{total} puzzles, need at least {MIN_PUZZLES}")
    if not any(n >= BIG_CATEGORY for n, _ in counts.values()):
        problem("all", f"no category has {BIG_CATEGORY} puzzles")
    for n in (2, 3, 4):
        used = {pos for (k, pos) in positions if k == n}
        if sum(v for (k, _), v in positions.items() if k == n) >= 2 * n and len(used) < n:
            problem("all", f"with {n} answers the correct one never sits at some position")
    for stray in sorted((DATA / "images" / "puzzle").glob("*")):
        if stray.name not in pictures:
            problem(f"images/puzzle/{stray.name}", "no puzzle shows this picture")
    size = sum(f.stat().st_size for f in DATA.rglob("*") if f.is_file())
    if size > FOLDER_BYTES:
        problem("all", f"the folder holds {size} bytes, over {FOLDER_BYTES}")
    return report(counts, levels, positions, size)


def report(counts, levels=None, positions=None, size=0):
    for name, (n, pics) in counts.items():
        print(f"{name}\t{n} puzzles\t{pics} pictures")
    if counts:
        print(f"total\t{sum(n for n, _ in counts.values())} puzzles\t{sum(p for _, p in counts.values())} pictures\t{size // 1024} KB")
        print("difficulty\t" + "  ".join(f"{k}:{levels[k]}" for k in sorted(levels)))
        print("correct at\t" + "  ".join(f"{k}answers/#{pos + 1}:{v}" for (k, pos), v in sorted(positions.items())))
    for p in problems:
        print("PROBLEM", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
