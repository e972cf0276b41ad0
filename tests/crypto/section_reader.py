#!/usr/bin/python3
"""A second, independent reader of encrypted report sections, written from the section format
with Python's integers and hashlib and OpenSSL's RC4. Prints the plain lines of every section
of a report (CR LF lines), one a line in hexadecimal, so that any byte survives.

    section_reader.py BITS PRIVATE_HEX PRIME_HEX REPORTFILE
"""
import hashlib
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms  # noqa: E402

bits, a, p = int(sys.argv[1]), int(sys.argv[2], 16), int(sys.argv[3], 16)
length = {512: 7, 768: 10, 1024: 16, 1536: 20}[bits]
text = open(sys.argv[4], "rb").read().decode("latin-1")
if text.endswith("\r\n"):
    text = text[:-2]
lines = text.split("\r\n")
i = 0
while i < len(lines):
    if not lines[i].startswith("-----Start Encrypt "):
        i += 1
        continue
    count = bits // 256
    customer = int("".join(lines[i + 1:i + 1 + count]), 16)
    s = pow(customer, a, p)
    digest = hashlib.sha1(s.to_bytes(bits // 8, "little")).digest()
    cipher = Cipher(algorithms.ARC4(digest[::-1][:length]), mode=None).encryptor()
    i += 1 + count
    while i + 1 < len(lines) and lines[i] != "-----Stop Encrypt-----":
        print(cipher.update(bytes.fromhex(lines[i] + lines[i + 1])).hex())
        i += 2
