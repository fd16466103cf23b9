"""Asks once through KOVALO with Python's ctypes and writes the answer, byte
for byte, into a file:

    python3 nachfrage_client.py OUT obj von bis vorgang

Ends with 0, or with 4 when NACHFRAGE gave no answer at all. The part between
the README markers is the README's declaration, word for word."""

# >>> README
import ctypes
import sys

if sys.platform == "win32":
    # WinDLL: __stdcall on 32-bit Windows. The answer lives on the process heap.
    kovalo = ctypes.WinDLL("KOVALO.dll")
    kernel32 = ctypes.WinDLL("kernel32")
    kernel32.GetProcessHeap.restype = ctypes.c_void_p
    kernel32.HeapFree.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]

    def release(answer):
        kernel32.HeapFree(kernel32.GetProcessHeap(), 0, answer)

else:
    kovalo = ctypes.CDLL("libKOVALO.so")
    libc = ctypes.CDLL(None)
    libc.free.argtypes = [ctypes.c_void_p]

    def release(answer):
        libc.free(answer)

# c_void_p, not c_char_p: ctypes would copy up to the first NUL byte and lose
# the pointer that must be released.
kovalo.NACHFRAGE.restype = ctypes.c_void_p
kovalo.NACHFRAGE.argtypes = [ctypes.c_char_p] * 4 + [ctypes.POINTER(ctypes.c_size_t)]


def nachfrage(obj, von, bis, vorgang):
    """The service's answer as bytes (b"Keine Verbindung" when it could not be
    reached). The texts go out in Windows-1252."""
    texts = [t.encode("cp1252") if isinstance(t, str) else t for t in (obj, von, bis, vorgang)]
    length = ctypes.c_size_t(0)
    answer = kovalo.NACHFRAGE(*texts, ctypes.byref(length))
    if not answer:
        raise MemoryError("NACHFRAGE gave no answer")
    try:
        return ctypes.string_at(answer, length.value)
    finally:
        release(answer)
# <<< README


def main():
    out, obj, von, bis, vorgang = sys.argv[1:6]
    try:
        answer = nachfrage(obj, von, bis, vorgang)
    except MemoryError:
        return 4
    with open(out, "wb") as file:
        file.write(answer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
