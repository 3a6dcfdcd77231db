#!/usr/bin/python3
"""Reads a running program's accessible tree over the accessibility bus, as a
screen reader does (at-spi2-core's bus, python3-pyatspi).

  atspi_reader.py tree PID
      one JSON object a line for every object of the program's windows:
      window, depth, role, name, states. What lies inside a web page is
      the page's own and is left out.
  atspi_reader.py press PID WINDOW ROLE NAME
      does the first action ("press", "toggle", "click") of the first showing
      object of that role and name in that window, and prints "pressed".

Waits up to 30 s for the program to show a window on the bus; exits 2 when
it never does, 3 when press finds no such object.
"""
import json
import sys
import time

import pyatspi

WEB_ROLES = {"document web", "document frame"}
PRESS_ACTIONS = ("press", "toggle", "click")


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def windows(pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        app = application(pid)
        if app is not None:
            shown = [app.getChildAtIndex(i) for i in range(app.childCount)]
            shown = [w for w in shown if w is not None and w.name]
            if shown:
                return shown
        time.sleep(0.1)
    sys.exit(2)


def states(obj):
    return sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())


def walk(window, obj, depth, out):
    out.append({"window": window, "depth": depth, "role": obj.getRoleName(),
                "name": obj.name, "states": states(obj)})
    if obj.getRoleName() in WEB_ROLES:
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(window, child, depth + 1, out)


def tree(pid):
    out = []
    for window in windows(pid):
        walk(window.name, window, 0, out)
    for node in out:
        print(json.dumps(node, ensure_ascii=False))


def find(obj, role, name):
    # role: one name, or the names releases give it ("push button|button").
    if (obj.getRoleName() in role.split("|") and obj.name == name
            and obj.getState().contains(pyatspi.STATE_SHOWING)):
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None and child.getRoleName() not in WEB_ROLES:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def press(pid, window_name, role, name):
    for window in windows(pid):
        if window.name != window_name:
            continue
        target = find(window, role, name)
        if target is None:
            continue
        action = target.queryAction()
        for i in range(action.nActions):
            if action.getName(i).lower() in PRESS_ACTIONS:
                action.doAction(i)
                print("pressed")
                return
    sys.exit(3)


if __name__ == "__main__":
    if sys.argv[1] == "tree":
        tree(int(sys.argv[2]))
    elif sys.argv[1] == "press":
        press(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        sys.exit("unknown command " + sys.argv[1])
