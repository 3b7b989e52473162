#!/usr/bin/python3
"""Reads the accessibility tree of one process over AT-SPI for the end-to-end tests.

One request per line on standard input, a JSON array [command, arguments...]; one JSON object
per line on standard output. Objects are found by role name and accessible name, never by
position on the screen.

  ["enable", true|false]          flip the session's org.a11y.Status switch
  ["tree", pid]                   {"lines": ["role \"name\"", "  role \"name\"", ...]}
                                  (objects shown on the screen, indented by depth)
  ["find", pid, role, name]       {"found": bool, "states": [...], "description": str,
                                   "actions": [...], "value": number|null, "text": str|null}
  ["act", pid, role, name, action] {"done": bool, "reason": why not, when not done}
  ["focused", pid]                {"role": str, "name": str} of the deepest focused object
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# The interface calls this probe needs are the ones Debian's libatspi offers, deprecated or not.
warnings.simplefilter("ignore", DeprecationWarning)

STATES = {
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.FOCUSABLE: "focusable",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.CHECKABLE: "checkable",
    Atspi.StateType.SHOWING: "showing",
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.EDITABLE: "editable",
}


def set_enabled(enabled):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", enabled))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()
                return app
        except GLib.Error:
            continue
    return None


def states_of(acc):
    state = acc.get_state_set()
    return [name for kind, name in STATES.items() if state.contains(kind)]


def shown(acc):
    return acc.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(acc, depth=0):
    """(depth, object) of every object shown on the screen, in tree order."""
    try:
        children = [acc.get_child_at_index(i) for i in range(acc.get_child_count())]
    except GLib.Error:
        return
    for child in children:
        if child is None:
            continue
        try:
            if not shown(child):
                continue
        except GLib.Error:
            continue
        yield depth, child
        yield from walk(child, depth + 1)


def find(pid, role, name):
    app = application(pid)
    if app is None:
        return None
    for _, acc in walk(app):
        try:
            if acc.get_role_name() == role and acc.get_name() == name:
                return acc
        except GLib.Error:
            continue
    return None


def action_names(acc):
    if "Action" not in acc.get_interfaces():
        return []
    return [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]


def describe(acc):
    interfaces = acc.get_interfaces()
    text = None
    if "Text" in interfaces:
        text = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))
    return {
        "found": True,
        "states": states_of(acc),
        "description": acc.get_description(),
        "actions": action_names(acc),
        "value": Atspi.Value.get_current_value(acc) if "Value" in interfaces else None,
        "text": text,
    }


def handle(request):
    command = request[0]
    if command == "enable":
        set_enabled(bool(request[1]))
        return {"done": True}
    if command == "tree":
        app = application(request[1])
        if app is None:
            return {"lines": []}
        lines = []
        for depth, acc in walk(app):
            lines.append("  " * depth + '%s "%s"' % (acc.get_role_name(), acc.get_name()))
        return {"lines": lines}
    if command == "find":
        acc = find(request[1], request[2], request[3])
        return describe(acc) if acc is not None else {"found": False}
    if command == "act":
        acc = find(request[1], request[2], request[3])
        if acc is None:
            return {"done": False, "reason": 'no %s "%s" is shown' % (request[2], request[3])}
        names = action_names(acc)
        if request[4] not in names:
            return {"done": False, "reason": "its actions are %s" % ", ".join(names)}
        return {"done": bool(Atspi.Action.do_action(acc, names.index(request[4])))}
    if command == "focused":
        # Focus scopes around the focused control count as focused too: the deepest one is it.
        found = {"role": "", "name": ""}
        app = application(request[1])
        if app is not None:
            for _, acc in walk(app):
                if acc.get_state_set().contains(Atspi.StateType.FOCUSED):
                    found = {"role": acc.get_role_name(), "name": acc.get_name()}
        return found
    return {"error": "unknown command %s" % command}


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            answer = handle(json.loads(line))
        except Exception as error:  # the test reads the reason; the probe keeps serving
            answer = {"error": str(error)}
            print("atspi_probe: %s: %s" % (line.strip(), error), file=sys.stderr)
        sys.stdout.write(json.dumps(answer, ensure_ascii=False) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
