#!/usr/bin/env python3
"""Independent model of the password key derivation, used to make the expected keys
in password_key_test.cpp. Standard SHA-1 comes from hashlib; the variant that rewrites
directly transformed 64-byte stretches of the input is modelled in pure Python.

Usage: make_key_vectors.py PASSWORD SALT_HEX|- FLAG(0|1)
"""
import hashlib
import struct
import sys

MASK = 0xFFFFFFFF


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


class Sha1:
    def __init__(self, preserve):
        self.h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
        self.count = 0  # bytes
        self.buf = bytearray(64)
        self.preserve = preserve

    def copy(self):
        c = Sha1(self.preserve)
        c.h = list(self.h)
        c.count = self.count
        c.buf = bytearray(self.buf)
        return c

    def transform(self, block, off):
        w = list(struct.unpack_from(">16I", block, off))
        a, b, c, d, e = self.h
        for t in range(80):
            if t >= 16:
                w[t % 16] = rol(w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16] ^ w[t % 16], 1)
            if t < 20:
                f, k = (b & c) | (~b & d), 0x5A827999
            elif t < 40:
                f, k = b ^ c ^ d, 0x6ED9EBA1
            elif t < 60:
                f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b ^ c ^ d, 0xCA62C1D6
            tmp = (rol(a, 5) + (f & MASK) + e + k + w[t % 16]) & MASK
            a, b, c, d, e = tmp, a, rol(b, 30), c, d
        self.h = [(x + y) & MASK for x, y in zip(self.h, (a, b, c, d, e))]
        if not self.preserve:
            struct.pack_into("<16I", block, off, *w)

    def update(self, data):  # data: bytearray, may be rewritten
        n = len(data)
        j = self.count & 63
        self.count += n
        i = 0
        if j + n > 63:
            i = 64 - j
            self.buf[j:64] = data[0:i]
            self.transform(self.buf, 0)
            while i + 63 < n:
                self.transform(data, i)
                i += 64
            j = 0
        self.buf[j:j + n - i] = data[i:n]

    def final(self):
        bits = struct.pack(">Q", self.count * 8)
        used = self.count & 63
        self.update(bytearray(b"\x80" + b"\0" * ((55 - used) % 64)))
        self.update(bytearray(bits))
        return self.h


def derive(password, salt, flag):
    text = bytearray(password.encode("utf-16-le") + (salt or b""))
    rounds = 0x40000
    iv = bytearray(16)
    if flag:  # nothing is rewritten: plain SHA-1 over the whole stream
        h = hashlib.sha1()
        for i in range(rounds):
            h.update(bytes(text))
            h.update(bytes((i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF)))
            if i % (rounds // 16) == 0:
                iv[i // (rounds // 16)] = h.copy().digest()[19]
        d = h.digest()
    else:
        h = Sha1(False)
        for i in range(rounds):
            h.update(text)
            h.update(bytearray((i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF)))
            if i % (rounds // 16) == 0:
                iv[i // (rounds // 16)] = h.copy().final()[4] & 0xFF
        d = struct.pack(">5I", *h.final())
    key = b"".join(d[4 * k:4 * k + 4][::-1] for k in range(4))
    return key, bytes(iv)


if __name__ == "__main__":
    pw, salt_hex, flag = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
    salt = None if salt_hex == "-" else bytes.fromhex(salt_hex)
    key, iv = derive(pw, salt, flag)
    print(key.hex(), iv.hex())
