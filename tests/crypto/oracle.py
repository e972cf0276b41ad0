#!/usr/bin/python3
"""Independent answers for the crypto tests: Python's integers and hashlib, and OpenSSL's RC4
through python3-cryptography. One query a line on standard input, one answer a line out.

    mul A B        A * B            (hexadecimal in and out)
    mod X M        X mod M
    pow B E M      B^E mod M
    sha1 HEX       the SHA-1 digest of the bytes (standard byte order; "-" for no bytes)
    rc4 KEY N      the first N keystream bytes for the key
    safe P         "1" when P = 3 (mod 8) and P and (P - 1) / 2 pass Miller-Rabin, else "0"
    key BITS P S   the section key: SHA-1 over S as BITS/8 little-endian bytes, bytes reversed
"""
import hashlib
import random
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms  # noqa: E402


def h(x):
    return int(x, 16)


def out(x):
    return "%X" % x


def miller_rabin(n, rounds=32):
    if n < 4:
        return n in (2, 3)
    if n % 2 == 0:
        return False
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    rng = random.Random(12345)
    for _ in range(rounds):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def answer(words):
    op = words[0]
    if op == "mul":
        return out(h(words[1]) * h(words[2]))
    if op == "mod":
        return out(h(words[1]) % h(words[2]))
    if op == "pow":
        return out(pow(h(words[1]), h(words[2]), h(words[3])))
    if op == "sha1":
        data = b"" if words[1] == "-" else bytes.fromhex(words[1])
        return hashlib.sha1(data).hexdigest()
    if op == "rc4":
        enc = Cipher(algorithms.ARC4(bytes.fromhex(words[1])), mode=None).encryptor()
        return enc.update(bytes(int(words[2]))).hex()
    if op == "safe":
        p = h(words[1])
        return "1" if p % 8 == 3 and miller_rabin(p) and miller_rabin((p - 1) // 2) else "0"
    if op == "key":
        bits, s = int(words[1]), h(words[3]) % h(words[2])
        return hashlib.sha1(s.to_bytes(bits // 8, "little")).digest()[::-1].hex()
    raise ValueError("unknown query " + op)


for line in sys.stdin:
    if line.strip():
        print(answer(line.split()))
