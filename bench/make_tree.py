#!/usr/bin/env python3
"""Quillvane bench: makes a folder tree of N empty files shaped like a desktop disk.

Usage: make_tree.py ROOT [N]   (N defaults to 1,000,000)

Deterministic (fixed seed): folders of 3 to 40 files, 1 to 6 subfolders, up to 8 levels deep,
names of ordinary lengths with spaces and mixed case, a few archives by name.
"""
import os
import random
import sys

root = sys.argv[1]
want = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
rng = random.Random(20261220)
stems = ["readme", "Setup", "install", "Report 2019", "invoice", "letter", "photo", "track",
         "notes", "budget", "draft", "image", "config", "index", "module", "driver", "library",
         "manual", "sample", "backup"]
exts = [".txt", ".doc", ".dll", ".exe", ".jpg", ".mp3", ".ini", ".htm", ".sys", ".dat", ".xls",
        ".png", ".log", ".pdf", ".c"]
folders = ["Program Files", "Windows", "Users", "Documents", "Games", "Projects", "Music",
           "Photos", "Backup", "Temp", "System32", "Drivers", "Fonts", "Data", "Cache", "Config",
           "Logs", "Plugins", "Themes", "Locale", "src", "include", "build", "assets"]
made = 0


def fill(path, depth):
    global made
    os.makedirs(path, exist_ok=True)
    for i in range(rng.randint(3, 40)):
        if made >= want:
            return
        name = "%s_%d%s" % (rng.choice(stems), rng.randint(0, 99999), rng.choice(exts))
        with open(os.path.join(path, name), "w"):
            pass
        made += 1
    if depth >= 8:
        return
    for i in range(rng.randint(1, 6) if depth < 3 else rng.randint(0, 3)):
        if made >= want:
            return
        fill(os.path.join(path, "%s %d" % (rng.choice(folders), i)), depth + 1)


top = 0
while made < want:
    fill(os.path.join(root, "%s %d" % (folders[top % len(folders)], top)), 1)
    top += 1
print(made)
