"""Loads libKOVALO.so the way a host program might that unloads it again:
asks once from a thread that stays, unloads the library, checks that it
stays mapped (its thread's kept connection still needs its code), lets the
thread end, which closes that connection with the library's code, checks
again and asks once more through a fresh load. Arguments: the library.
Prints a line for each step and ends with 0; any crash ends it otherwise."""
import ctypes
import sys
import threading

path = sys.argv[1]


def load():
    library = ctypes.CDLL(path)
    library.NACHFRAGE.restype = ctypes.c_void_p
    library.NACHFRAGE.argtypes = [ctypes.c_char_p] * 4 + [ctypes.POINTER(ctypes.c_size_t)]
    return library


def ask(library):
    length = ctypes.c_size_t(0)
    answer = library.NACHFRAGE(b"4711", b"01.08.2027", b"15.08.2027", b"unload", ctypes.byref(length))
    text = ctypes.string_at(answer, length.value)
    ctypes.CDLL(None).free(ctypes.c_void_p(answer))
    return text


def mapped():
    with open("/proc/self/maps") as maps:
        return any(line.rstrip().endswith(path) for line in maps)


library = load()
asked = threading.Event()
finish = threading.Event()


def worker():
    print("answer" if ask(library).startswith(b"keep:") else "no answer", flush=True)
    asked.set()
    finish.wait()


thread = threading.Thread(target=worker)
thread.start()
asked.wait()
handle = library._handle
del library
import _ctypes
_ctypes.dlclose(handle)
print("mapped after unload" if mapped() else "unmapped", flush=True)
finish.set()
thread.join()
print("mapped after the thread ended" if mapped() else "unmapped after the thread ended", flush=True)
print("second answer" if ask(load()).startswith(b"keep:") else "no second answer", flush=True)
