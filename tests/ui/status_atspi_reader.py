#!/usr/bin/env python3
"""Reads what a screen reader gets of the agent's square, through the
accessibility bus, while the program started here changes the state step by
step.

Arguments: STEPS_FILE OUT_FILE STEP_COUNT PROGRAM [ARGS...]. The program is
told step k by STEPS_FILE holding k; after each step this waits until the
square's name or description changed. OUT_FILE gets one JSON object: the
(name, description) of every step and how many change events the program
sent. Runs inside a private session bus (dbus-run-session).
"""
import json
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIMIT = 20.0  # seconds for any one state to appear


def main():
    steps_file, out_file, step_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    child = subprocess.Popen(sys.argv[4:])
    events = {"name": 0, "description": 0}

    def on_event(event):
        try:
            if event.source.get_process_id() != child.pid:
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
        # Asked of the program itself, not of what the bus remembers: the
        # events are counted separately.
        window.clear_cache()
        return (window.get_name(), window.get_description())

    result = {"states": [], "events": events, "error": ""}
    window = wait_for(square)
    if window is None:
        result["error"] = "the square never appeared on the accessibility bus"
    else:
        state = state_of(window)
        result["states"].append(state)
        for step in range(1, step_count):
            with open(steps_file + ".new", "w") as f:
                f.write(str(step))
            os.replace(steps_file + ".new", steps_file)
            before = state
            state = wait_for(lambda: (lambda s: s if s != before else None)(state_of(window)))
            if state is None:
                result["error"] = "no change after step %d" % step
                break
            result["states"].append(state)
        # The events of the last change may still be on their way.
        wait_for(lambda: events["name"] >= step_count - 1 or None)
    child.terminate()
    child.wait()
    with open(out_file, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
