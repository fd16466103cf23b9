#!/usr/bin/env python3
"""Dumps what a screen reader gets of the settings window through the
accessibility bus: every text field, button and check box of the program's
window whose title begins with TITLE, in the order the bus lists them, with
its role and name.

Arguments: OUT_FILE TITLE PROGRAM [ARGS...]. OUT_FILE gets one JSON object:
{"controls": [[role, name], ...], "error": ""}. Runs inside a private session
bus (dbus-run-session).
"""
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIMIT = 30.0
ROLES = {"text", "password text", "push button", "check box"}


def main():
    out_file, title = sys.argv[1], sys.argv[2]
    child = subprocess.Popen(sys.argv[3:])
    result = {"controls": [], "error": "the window never appeared on the accessibility bus"}
    end = time.monotonic() + LIMIT
    while time.monotonic() < end and child.poll() is None:
        controls = dump(child.pid, title)
        # Complete once the last control is there.
        if controls and any(name == "Dienst beenden" for _, name in controls):
            result = {"controls": controls, "error": ""}
            break
        time.sleep(0.1)
    child.terminate()
    child.wait()
    with open(out_file, "w") as f:
        json.dump(result, f)


def dump(pid, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and (window.get_name() or "").startswith(title):
                    found = []
                    walk(window, found)
                    return found
        except GLib.Error:
            continue
    return []


def walk(node, found):
    for k in range(node.get_child_count()):
        child = node.get_child_at_index(k)
        if child is None:
            continue
        role = child.get_role_name()
        if role in ROLES:
            found.append([role, child.get_name()])
        walk(child, found)


if __name__ == "__main__":
    main()
