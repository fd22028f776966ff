#!/usr/bin/env bash
# Quillvane fuzz seeds: writes the catalog, folder-level and placement seeds (the other seed
# folders hold real tool output, see their files). Usage: fuzz/seeds/make.sh
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p catalog folder_level placement
python3 - <<'EOF'
worked = [r"C:\autoexec.bat", "C:\\docs\\", r"C:\docs\letter.txt", "C:\\docs\\old.zip\\",
          "C:\\docs\\old.zip\\2019\\jan\\", "C:\\docs\\old.zip\\2019\\",
          r"C:\docs\old.zip\2019\jan\notes.txt", r"C:\docs\old.zip\readme.txt",
          "C:\\docs\\setup.cab\\", "C:\\games\\", "C:\\backup.r00\\", r"C:\backup.r00\photo.jpg"]
cat = "".join(l + "\r\n" for l in worked).encode()
open("catalog/worked.qvl", "wb").write(cat)
# Lines around the line buffer: 537..541 characters and two pieces' worth, one with a CR
# before its CR LF, a bare LF, a lone CR, a last line without line end.
long = b""
for n in (537, 538, 539, 540, 541, 1078, 1079):
    long += b"C:\\" + (b"ab\\" * 400)[: n - 3] + b"\r\n"
long += b"C:\\cr\r\r\n" + b"C:\\lf\n" + b"C:\\lone\rcr\r\n" + b"C:\\no end"
open("catalog/long_lines.qvl", "wb").write(long)
unknown = b"Unknown\r\nC:\\a\\\r\nC:\\a\\b.txt\r\n"
open("catalog/unknown_first.qvl", "wb").write(unknown)
open("catalog/empty.qvl", "wb").write(b"")
# Folder-level inputs: level - 1, block choice, the folder path (its parts after "|" are the
# browse path's folder nodes), NUL, the catalog.
def fl(name, level, block, folder, catalog):
    open("folder_level/" + name, "wb").write(bytes([level - 1, block]) + folder + b"\0" + catalog)
fl("top", 1, 0, b"C:\\", cat)
fl("old_zip", 3, 3, b"C:\\docs\\old.zip\\|docs\\|old.zip\\", cat)
fl("case", 2, 5, b"c:\\DOCS\\|DOCS\\", cat)
fl("long", 3, 4, b"C:\\ab\\|ab\\|ab\\", long)
fl("unknown", 1, 1, b"C:\\", unknown)
EOF
# Placement records: as a save writes one, one with odd spellings, one with a Qt variant.
cat > placement/saved.conf <<'EOF'
[TForm1]
Flags=0
MinMaxPos="-1,-1,-1,-1"
NormPos="120,80,760,560"
ShowCmd=1
Visible=0
EOF
cat > placement/maximized.conf <<'EOF'
[TForm1]
Flags=2
MinMaxPos=-1, -1, 100, 200
NormPos=" 5 ,x,900,"
ShowCmd=3
Visible=1
EOF
cat > placement/odd.conf <<'EOF'
[General]
x=1
[TForm1]
ShowCmd=6
NormPos=@Variant(\0\0\0\n\0\0\0\x6\0\x31\0,\0\x32)
Flags=99999999999
EOF
