#!/usr/bin/env python3
"""Checks that every relative link in the README and the guides in docs/
leads somewhere: the file exists and, for a link with #anchor, the file has
a heading whose GitHub anchor is that one.

    python3 doc_links.py SOURCE_DIR

Prints each broken link with its file and line and exits 1, else prints how
many links it followed and exits 0. Links to other sites are not followed."""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchor_of(heading):
    """The anchor GitHub gives a heading: lower case, punctuation out but
    '-' and '_', each space a '-'."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen, fenced = set(), {}, False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if match:
            base = anchor_of(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    broken, followed = [], 0
    for page in pages:
        fenced = False
        for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
            if line.startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                followed += 1
                file_part, _, anchor = target.partition("#")
                goal = (page.parent / file_part).resolve() if file_part else page
                where = f"{page.relative_to(root)}:{number}: {target}"
                if not goal.exists():
                    broken.append(f"{where}: no such file")
                elif anchor and goal.suffix == ".md" and anchor not in anchors(goal):
                    broken.append(f"{where}: no heading with that anchor")
    for line in broken:
        print(line)
    if broken:
        return 1
    print(f"{followed} links in {len(pages)} pages lead somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
