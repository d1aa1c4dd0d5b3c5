#!/usr/bin/python3
"""Reads growmeter through the accessibility bus, as a screen reader does.

usage: atspi_probe.py fields          prints one line per named control: role|name|text|caret|count
       atspi_probe.py insert SECONDS  prints the first text inserted into "Status log:" once a
                                      listener is registered ("listening" first), or nothing
"""
import sys

import pyatspi
from gi.repository import GLib


ROLES = {
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_SPIN_BUTTON: "spin button",
    pyatspi.ROLE_ENTRY: "entry",
    pyatspi.ROLE_PASSWORD_TEXT: "password text",
    pyatspi.ROLE_PUSH_BUTTON: "push button",
}


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "growmeter":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def fields():
    app = application()
    if app is None:
        return 1
    for node in walk(app):
        # By the role itself: its printed name changes between versions of AT-SPI (a push
        # button reads "button" from 2.5x on).
        role = ROLES.get(node.getRole())
        if role is None:
            continue
        text, caret, count = "", -1, -1
        try:
            t = node.queryText()
            count = t.characterCount
            caret = t.caretOffset
            text = t.getText(0, -1)
        except NotImplementedError:
            pass
        print("|".join([role, node.name, text.replace("\n", "\\n"), str(caret), str(count)]))
    return 0


def insert(seconds):
    found = []

    def on_event(event):
        if event.source is not None and event.source.name == "Status log:":
            found.append(event.any_data)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_event, "object:text-changed:insert")
    print("listening", flush=True)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    for text in found[:1]:
        print(text.replace("\n", "\\n"), flush=True)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "fields":
        sys.exit(fields())
    sys.exit(insert(float(sys.argv[2])))
