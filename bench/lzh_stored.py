# LZH archives of stored (-lh0-) members with level 0 headers, for the
# benchmarks' generated collections.
import struct


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(name, data):
    name = name.encode()
    body = b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 0x5A210000, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack("<H", crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def archive(members):
    return b"".join(member(n, d) for n, d in members) + b"\0"


def packed_member(name, method, packed, size, crc):
    """A member whose data is already packed (method b"-lh5-" and so on)."""
    name = name.encode()
    body = method + struct.pack("<IIIBB", len(packed), size, 0x5A210000, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack("<H", crc)
    return bytes([len(body), sum(body) & 0xFF]) + body + packed


def first_member(path):
    """The method, packed data, size and CRC of the first member of a level 2 archive."""
    data = open(path, "rb").read()
    header = struct.unpack("<H", data[0:2])[0]
    packed, size = struct.unpack("<II", data[7:15])
    crc = struct.unpack("<H", data[21:23])[0]
    return data[2:7], data[header:header + packed], size, crc
