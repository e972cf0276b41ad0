#!/usr/bin/python3
"""An independent reader of sealed report sections, written from the section format with
Python's nacl (libsodium's sealed boxes). Prints, for every box of every section of a report
(CR LF lines), its number, its kind and its payload in hexadecimal, so that any byte survives.
Exits with status 1 when the boxes of one section carry different ids.

    sealed_reader.py PRIVATE_HEX REPORTFILE
"""
import sys

from nacl.public import PrivateKey, SealedBox

box = SealedBox(PrivateKey(bytes.fromhex(sys.argv[1])))
text = open(sys.argv[2], "rb").read().decode("latin-1")
if text.endswith("\r\n"):
    text = text[:-2]
section_id = None
for line in text.split("\r\n"):
    if line.startswith("-----Start Sealed2 ") and line.endswith(" -----"):
        section_id = b""
    elif line == "-----Stop Sealed-----":
        section_id = None
    elif section_id is not None:
        plain = box.decrypt(bytes.fromhex(line))
        number, this_id, kind = int.from_bytes(plain[:4], "big"), plain[4:20], plain[20]
        if section_id and this_id != section_id:
            sys.exit("box %d carries another section's id" % number)
        section_id = this_id
        print(number, kind, plain[21:].hex())
