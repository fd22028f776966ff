#!/usr/bin/env python3
# Quillvane bench: writes a big catalog shaped like a scanned Windows disk.
#
# Usage: bench/gen_catalog.py OUT_FILE LINES [SEED]
#
# Depth-first "C:\..." paths with CR LF line ends, as a scan writes them: folders (with their
# trailing backslash) followed by their contents, files with the usual extensions, and ZIP
# archives listed as folders with their members (now and then a member path long enough to be
# read in pieces). Deterministic for a seed. The words the search benchmark asks for occur
# at these rates (per line, case ignored): kestrel 1 in 8,500 (rare); windows 1 in 7, txt 1 in
# 8, dll 1 in 13, report 1 in 18, system32 1 in 18 (common). About 76 bytes a line.
import random
import sys

TOP = ["Windows", "Program Files", "Users", "Documents and Settings", "Games", "Projects",
       "Music", "Photos", "Backup", "Temp"]
SUB = ["Drivers", "Fonts", "Help", "Media", "Resources", "Setup", "Data", "Cache", "Config",
       "Logs", "Plugins", "Themes", "Locale", "Samples", "Archive", "Old", "New", "Shared",
       "Common", "Tools"]
STEM = ["setup", "install", "invoice", "letter", "photo", "track", "notes", "budget", "draft",
        "image", "config", "index", "module", "driver", "library", "manual", "sample", "backup",
        "readme", "report"]
EXT = [".txt", ".doc", ".dll", ".exe", ".jpg", ".mp3", ".ini", ".htm", ".sys", ".dat", ".xls",
       ".bmp", ".log", ".cab", ".txt"]
SYS_EXT = [".dll", ".dll", ".dll", ".sys", ".exe", ".drv", ".cpl", ".ocx"]


def main():
    out_path, want = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20240611)
    rand, choice, randint = rng.random, rng.choice, rng.randint
    lines = []
    count = 0

    def emit(text):
        nonlocal count
        lines.append(text)
        count += 1
        if len(lines) >= 100000:
            out.write("\r\n".join(lines).encode("latin-1") + b"\r\n")
            lines.clear()

    def file_name():
        stem = choice(STEM)
        if rand() < 0.0001 * 1.3:
            stem = "kestrel_" + stem
        return "%s_%d%s" % (stem, randint(0, 99999), choice(EXT))

    def archive(prefix):
        emit(prefix)
        folder = ""
        for _ in range(randint(2, 40)):
            if rand() < 0.2:
                folder = "%s %d\\" % (choice(SUB), randint(0, 50))
                if rand() < 0.3:
                    emit(prefix + folder)
            if rand() < 0.0005:  # a member path longer than one 539-byte read
                emit(prefix + folder + ("deep path segment %d\\" % randint(0, 9)) * 24 +
                     file_name())
            else:
                emit(prefix + folder + file_name())

    def walk(path, depth, system):
        for _ in range(randint(3, 30)):
            if count >= want:
                return
            if system and rand() < 0.8:
                emit("%s%s%d%s" % (path, choice(STEM), randint(0, 9999), choice(SYS_EXT)))
            elif rand() < 0.01:
                archive("%s%s_%d.zip\\" % (path, choice(STEM), randint(0, 999)))
            else:
                emit(path + file_name())
        if depth >= 7:
            return
        for i in range(randint(0, 7 if depth < 3 else 3)):
            if count >= want:
                return
            child = "%s%s %d\\" % (path, choice(SUB), i)
            emit(child)
            walk(child, depth + 1, system)

    with open(out_path, "wb") as out:
        t = 0
        while count < want:
            t += 1
            top = TOP[(t - 1) % len(TOP)]
            root = "C:\\%s %d\\" % (top, t)
            emit(root)
            if top == "Windows":
                system = root + "System32\\"
                emit(system)
                walk(system, 1, True)
            walk(root, 1, False)
        if lines:
            out.write("\r\n".join(lines[: max(0, len(lines) - (count - want))]).encode("latin-1"))
            out.write(b"\r\n")


if __name__ == "__main__":
    main()
