#!/usr/bin/python3
"""An independent reader of sealed report sections, written from the section format with
Python's nacl (libsodium's sealed boxes). Prints, for every box of every section of a report
(CR LF lines), the index it holds and its line in hexadecimal, so that any byte survives.

    sealed_reader.py PRIVATE_HEX REPORTFILE
"""
import sys

from nacl.public import PrivateKey, SealedBox

box = SealedBox(PrivateKey(bytes.fromhex(sys.argv[1])))
text = open(sys.argv[2], "rb").read().decode("latin-1")
if text.endswith("\r\n"):
    text = text[:-2]
inside = False
for line in text.split("\r\n"):
    if line.startswith("-----Start Sealed ") and line.endswith(" -----"):
        inside = True
    elif line == "-----Stop Sealed-----":
        inside = False
    elif inside:
        plain = box.decrypt(bytes.fromhex(line))
        print(int.from_bytes(plain[:4], "big"), plain[4:].hex())
