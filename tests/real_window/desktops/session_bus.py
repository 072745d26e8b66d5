"""A small D-Bus client over the session bus's socket: method calls with
their replies, file descriptors passed along (the compositors' screenshot
calls write into a pipe). A compositor ties what a caller makes (a
remote-desktop session) to the caller's connection, so the rows keep one
connection open for as long as they use it, which the one-shot command-line
tools cannot do. Only the types the rows use are marshalled: y b i u x t d
s o g h, arrays, structs, dict entries and variants."""

import os
import socket
import struct

_ALIGN = {"y": 1, "b": 4, "n": 2, "q": 2, "i": 4, "u": 4, "x": 8, "t": 8, "d": 8, "s": 4, "o": 4, "g": 1, "h": 4,
          "a": 4, "(": 8, "{": 8, "v": 1}
_FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q", "d": "d", "h": "I"}


class BusError(Exception):
    pass


class Variant:
    """A value with the signature to send it as."""

    def __init__(self, signature, value):
        self.signature = signature
        self.value = value


def _split(signature):
    """The complete types of a signature."""
    types, index = [], 0
    while index < len(signature):
        end = _type_end(signature, index)
        types.append(signature[index:end])
        index = end
    return types


def _type_end(signature, index):
    char = signature[index]
    if char == "a":
        return _type_end(signature, index + 1)
    if char in "({":
        depth = 0
        for end in range(index, len(signature)):
            depth += signature[end] in "({"
            depth -= signature[end] in ")}"
            if depth == 0:
                return end + 1
        raise BusError(f"bad signature {signature}")
    return index + 1


class _Writer:
    def __init__(self, fds):
        self.data = bytearray()
        self.fds = fds

    def pad(self, alignment):
        self.data += b"\0" * (-len(self.data) % alignment)

    def write(self, kind, value):
        self.pad(_ALIGN[kind[0]])
        char = kind[0]
        if char == "h":
            self.fds.append(value)
            self.data += struct.pack("<I", len(self.fds) - 1)
        elif char in _FIXED:
            self.data += struct.pack("<" + _FIXED[char], value)
        elif char in "so":
            encoded = value.encode()
            self.data += struct.pack("<I", len(encoded)) + encoded + b"\0"
        elif char == "g":
            self.data += bytes([len(value)]) + value.encode() + b"\0"
        elif char == "v":
            self.write("g", value.signature)
            self.write(value.signature, value.value)
        elif char == "a":
            element = kind[1:]
            self.data += b"\0\0\0\0"
            length_at = len(self.data) - 4
            self.pad(_ALIGN[element[0]])
            start = len(self.data)
            items = value.items() if element[0] == "{" else value
            for item in items:
                self.write(element, item)
            struct.pack_into("<I", self.data, length_at, len(self.data) - start)
        elif char in "({":
            for part, item in zip(_split(kind[1:-1]), value):
                self.write(part, item)
        else:
            raise BusError(f"cannot send type {kind}")


class _Reader:
    def __init__(self, data, fds=()):
        self.data = data
        self.at = 0
        self.fds = fds

    def pad(self, alignment):
        self.at += -self.at % alignment

    def read(self, kind):
        self.pad(_ALIGN[kind[0]])
        char = kind[0]
        if char in _FIXED:
            size = struct.calcsize(_FIXED[char])
            (value,) = struct.unpack_from("<" + _FIXED[char], self.data, self.at)
            self.at += size
            return bool(value) if char == "b" else value
        if char in "so":
            (length,) = struct.unpack_from("<I", self.data, self.at)
            value = self.data[self.at + 4:self.at + 4 + length].decode()
            self.at += 5 + length
            return value
        if char == "g":
            length = self.data[self.at]
            value = self.data[self.at + 1:self.at + 1 + length].decode()
            self.at += 2 + length
            return value
        if char == "v":
            return self.read(self.read("g"))
        if char == "a":
            (length,) = struct.unpack_from("<I", self.data, self.at)
            self.at += 4
            element = kind[1:]
            self.pad(_ALIGN[element[0]])
            end = self.at + length
            items = []
            while self.at < end:
                items.append(self.read(element))
            return dict(items) if element[0] == "{" else items
        if char in "({":
            return tuple(self.read(part) for part in _split(kind[1:-1]))
        raise BusError(f"cannot read type {kind}")


class Connection:
    """One connection to a bus, given its address (unix:path= or
    unix:abstract=)."""

    def __init__(self, address):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(20)
        options = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))
        if "path" in options:
            self.sock.connect(options["path"])
        elif "abstract" in options:
            self.sock.connect("\0" + options["abstract"])
        else:
            raise BusError(f"cannot reach the bus at {address}")
        self.serial = 0
        self.buffer = b""
        self.received_fds = []
        uid = str(os.getuid()).encode().hex().encode()
        self.sock.sendall(b"\0AUTH EXTERNAL " + uid + b"\r\n")
        if not self._line().startswith(b"OK"):
            raise BusError("the bus refused the connection")
        self.sock.sendall(b"NEGOTIATE_UNIX_FD\r\n")
        self._line()
        self.sock.sendall(b"BEGIN\r\n")
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")

    def _line(self):
        while b"\r\n" not in self.buffer:
            self._receive()
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def _receive(self):
        data, ancillary, _, _ = self.sock.recvmsg(65536, socket.CMSG_SPACE(16 * 4))
        if not data:
            raise BusError("the bus closed the connection")
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                self.received_fds += list(struct.unpack(f"<{len(payload) // 4}i", payload[:len(payload) // 4 * 4]))
        self.buffer += data

    def _take(self, size):
        while len(self.buffer) < size:
            self._receive()
        data, self.buffer = self.buffer[:size], self.buffer[size:]
        return data

    def call(self, destination, path, interface, member, signature="", *arguments):
        """Calls a method and returns its reply's values (a tuple); raises
        BusError with the error's name and text for an error reply."""
        fds = []
        body = _Writer(fds)
        for kind, value in zip(_split(signature), arguments):
            body.write(kind, value)
        self.serial += 1
        fields = [(1, Variant("o", path)), (2, Variant("s", interface)), (3, Variant("s", member)),
                  (6, Variant("s", destination))]
        if signature:
            fields.append((8, Variant("g", signature)))
        if fds:
            fields.append((9, Variant("u", len(fds))))
        header = _Writer([])
        header.data += struct.pack("<cBBBII", b"l", 1, 0, 1, len(body.data), self.serial)
        header.write("a(yv)", fields)
        header.pad(8)
        message = bytes(header.data) + bytes(body.data)
        if fds:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack(f"<{len(fds)}i", *fds))])
        else:
            self.sock.sendall(message)
        return self._reply(self.serial)

    def _reply(self, serial):
        while True:
            fixed = self._take(16)
            _, kind, _, _, body_length, _, fields_length = struct.unpack("<cBBBIII", fixed)
            rest = self._take(fields_length + (-(16 + fields_length) % 8) + body_length)
            header = _Reader(fixed + rest)
            header.at = 12
            fields = dict(header.read("a(yv)"))
            header.pad(8)
            body = rest[header.at - 16:]
            if fields.get(5) != serial or kind not in (2, 3):
                continue  # a signal, or another call's reply
            reader = _Reader(body, self.received_fds)
            values = tuple(reader.read(part) for part in _split(fields.get(8, "")))
            if kind == 3:
                raise BusError(f"{fields.get(4)}: {values[0] if values else ''}")
            return values

    def close(self):
        self.sock.close()
