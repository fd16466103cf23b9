#!/usr/bin/env python3
"""Reads what a screen reader gets of the agent's square, through the
accessibility bus, while the program started here changes the state step by
step.

Arguments: STEPS_FILE OUT_FILE EXPECTED_FILE PROGRAM [ARGS...]. EXPECTED_FILE
holds a JSON list of the (name, description) the square should show at each
step. The program is told step k by STEPS_FILE holding k; after each step this
waits until the square shows what is expected, or gives up. OUT_FILE gets one
JSON object: what was seen last at every step and how many change events the
program sent. Runs inside a private session bus (dbus-run-session).
"""
import json
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

LIMIT = 20.0  # seconds for any one state to appear


def main():
    steps_file, out_file = sys.argv[1], sys.argv[2]
    with open(sys.argv[3]) as f:
        expected = [tuple(state) for state in json.load(f)]
    child = None
    events = {"name": 0, "description": 0}

    def on_event(event):
        try:
            if child is None or event.source.get_process_id() != child.pid:
                return
        except GLib.Error:
            return
        for kind in events:
            if event.type.endswith("accessible-" + kind):
                events[kind] += 1

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    listener.register("object:property-change:accessible-description")
    context = GLib.MainContext.default()
    # A program sends only the events somebody listens for, as the registry
    # tells it when it starts: the program starts once the registry has them.
    if not wait_until_registered("object:property-change:accessible-description"):
        write(out_file, {"states": [], "events": {}, "error": "the registry never listed the listener"})
        return
    child = subprocess.Popen(sys.argv[4:])

    def wait_for(condition):
        end = time.monotonic() + LIMIT
        while time.monotonic() < end and child.poll() is None:
            while context.iteration(False):
                pass
            value = condition()
            if value:
                return value
            time.sleep(0.02)
        return None

    def square():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != child.pid:
                    continue
                for j in range(app.get_child_count()):
                    window = app.get_child_at_index(j)
                    if window is not None and window.get_name():
                        return window
            except GLib.Error:
                continue
        return None

    def state_of(window):
        # What a screen reader asking now gets; the client library's cache
        # follows the program's events, which may come a moment later.
        window.clear_cache()
        return (window.get_name(), window.get_description())

    result = {"states": [], "events": events, "error": ""}
    window = wait_for(square)
    if window is None:
        result["error"] = "the square never appeared on the accessibility bus"
    else:
        for step, wanted in enumerate(expected):
            if step > 0:
                with open(steps_file + ".new", "w") as f:
                    f.write(str(step))
                os.replace(steps_file + ".new", steps_file)
            seen = [None]

            def shows_wanted():
                seen[0] = state_of(window)
                return seen[0] == wanted

            wait_for(shows_wanted)
            result["states"].append(seen[0])
            if seen[0] != wanted:
                break
        # The events of the last change may still be on their way.
        wait_for(lambda: events["name"] >= len(expected) - 1 or None)
    child.terminate()
    child.wait()
    write(out_file, result)


def write(out_file, result):
    with open(out_file, "w") as f:
        json.dump(result, f)


def plain(event):
    return event.replace("-", "").lower()


def wait_until_registered(event):
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        listed = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                               "org.a11y.atspi.Registry", "GetRegisteredEvents", None, None,
                               Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        # The registry keeps the names in its own spelling
        # ("Object:PropertyChange:AccessibleName").
        if any(plain(name) == plain(event) for _, name in listed):
            return True
        GLib.MainContext.default().iteration(False)
        time.sleep(0.02)
    return False


if __name__ == "__main__":
    main()
