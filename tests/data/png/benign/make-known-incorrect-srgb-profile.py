#!/usr/bin/env python3
"""Makes a PNG with an embedded colour profile that the PNG library recognises as one of the
known incorrect sRGB profiles: a 3144-byte display profile with an empty MD5, perceptual
intent, and the Adler-32 and CRC-32 of that profile, so reading it gives the benign
"iCCP: known incorrect sRGB profile". The profile's body is filler, tuned until both sums
match. The iCCP goes right after IHDR. Made, in this folder, with:

    ./make-known-incorrect-srgb-profile.py ../valid/ibasn3p02.png known-incorrect-srgb-profile.png
"""
import struct
import sys
import zlib

LENGTH, ADLER, CRC = 3144, 0xF784F3FB, 0x182EA552
MOD = 65521


def header():
    p = bytearray(b"\x80" * LENGTH)
    p[0:132] = bytes(132)
    struct.pack_into(">I", p, 0, LENGTH)
    p[8] = 2                                  # version 2.1
    p[9] = 0x10
    p[12:16] = b"mntr"
    p[16:20] = b"RGB "
    p[20:24] = b"XYZ "
    p[36:40] = b"acsp"
    struct.pack_into(">I", p, 64, 0)          # perceptual
    struct.pack_into(">III", p, 68, 0xF6D6, 0x10000, 0xD32D)  # D50
    struct.pack_into(">I", p, 128, 0)         # no tags
    return p


def sums(p):
    a = 1 + sum(p)
    b = sum((LENGTH - i) * v for i, v in enumerate(p)) + LENGTH
    return a % MOD, b % MOD


def balanced(x):
    x %= MOD
    return x - MOD if x > MOD // 2 else x


def fix_adler(p):
    # Spread the change of the plain sum over bytes 1000.., then move the weighted sum with
    # pairs (+1 at i, -1 at j), which leave the plain sum alone.
    a, _ = sums(p)
    da = balanced((ADLER & 0xFFFF) - a)
    step = 1 if da > 0 else -1
    i = 1000
    while da:
        take = step * min(abs(da), 100)
        p[i] += take
        da -= take
        i += 1
    _, b = sums(p)
    db = balanced((ADLER >> 16) - b)
    i, j = 1200, 3100
    while db:
        d = min(abs(db), j - i)
        lo, hi = (i, i + d) if db > 0 else (i + d, i)  # +1 at lo, -1 at hi raises b by d
        p[lo] += 1
        p[hi] -= 1
        db -= d if db > 0 else -d
        i += 1
        j -= 1
    assert zlib.adler32(bytes(p)) == ADLER


def fix_crc(p):
    # (+k, -2k, +k) on three neighbours keeps both Adler sums; the CRC changes by the XOR of
    # each byte's own contribution, so two groups of three such triples meet in the middle.
    base = bytes(p)
    zero = zlib.crc32(bytes(LENGTH))

    def contribution(pos, value):
        q = bytearray(LENGTH)
        q[pos] = value
        return zlib.crc32(bytes(q)) ^ zero

    def group(starts):
        table = {}
        span = range(-40, 41)
        effect = {}
        for s in starts:
            for k in span:
                x = 0
                for off, mul in ((0, 1), (1, -2), (2, 1)):
                    x ^= contribution(s + off, base[s + off] ^ (base[s + off] + mul * k))
                effect[s, k] = x
        for k0 in span:
            for k1 in span:
                x01 = effect[starts[0], k0] ^ effect[starts[1], k1]
                for k2 in span:
                    table.setdefault(x01 ^ effect[starts[2], k2], (k0, k1, k2))
        return table

    first, second = [140, 150, 160], [170, 180, 190]
    t1, t2 = group(first), group(second)
    need = zlib.crc32(base) ^ CRC
    for x, ks in t2.items():
        if (need ^ x) in t1:
            for starts, kk in ((first, t1[need ^ x]), (second, ks)):
                for s, k in zip(starts, kk):
                    p[s] += k
                    p[s + 1] -= 2 * k
                    p[s + 2] += k
            break
    assert zlib.crc32(bytes(p)) == CRC and zlib.adler32(bytes(p)) == ADLER


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    p = header()
    fix_adler(p)
    fix_crc(p)
    png = open(sys.argv[1], "rb").read()
    end_of_ihdr = 8 + 8 + 13 + 4
    iccp = chunk(b"iCCP", b"sRGB\0\0" + zlib.compress(bytes(p), 9))
    open(sys.argv[2], "wb").write(png[:end_of_ihdr] + iccp + png[end_of_ihdr:])


if __name__ == "__main__":
    main()
