"""Reads the running program's accessibility tree over AT-SPI, as a screen reader
does, and checks the main window's controls by their Polish names and roles.
Exits 0 when all are there, 1 with what is missing."""
import sys
import time

import pyatspi

# Each control of the main window a screen reader must find: its name and role.
EXPECTED = [
    ("Playlista", "list"),
    ("Bieżąca lista odtwarzania", "push button"),
    ("Dodaj do playlisty", "push button"),
    ("Autostart", "check box"),
    ("Pętla", "check box"),
    ("Tempo", "spin button"),
    ("Transpozycja", "spin button"),
    ("Zablokuj", "check box"),
    ("Panika", "push button"),
    ("Pozycja utworu", "progress bar"),
    ("Ustawienia", "push button"),
    ("Zatrzymaj", "push button"),
    ("Poprzedni utwór", "push button"),
    ("Odtwarzaj", "push button"),
    ("Następny utwór", "push button"),
    ("O programie", "push button"),
    ("Kanały", "panel"),
] + [("Kanał %d" % channel, "push button") for channel in range(1, 17)]


def find_application(name, seconds):
    """The application on the desktop once it has a window, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name and application.childCount > 0:
                return application
        time.sleep(0.2)
    return None


def descendants(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from descendants(child)


def muting_problems(light):
    """A light described by its port and state, and muted by its action as by a click."""
    if light.description != "Port A, cisza":
        return ["channel 1 described as %r" % light.description]
    action = light.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if "Toggle" not in names:
        return ["channel 1's actions: %s" % ", ".join(names)]
    action.doAction(names.index("Toggle"))
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and light.description != "Port A, wyciszony":
        time.sleep(0.1)
    if not light.getState().contains(pyatspi.STATE_CHECKED) or light.description != "Port A, wyciszony":
        return ["channel 1 after its action: %r" % light.description]
    return []


def main():
    application = find_application("Bivoxa", 20)
    if application is None:
        print("the program's window never appeared on the accessibility bus")
        return 1
    windows = [window for window in descendants(application) if window.name == "Bivoxa OEM"]
    if not windows or windows[0].getRoleName() != "frame":
        print("no frame \"Bivoxa OEM\": " + ", ".join("%r %s" % (w.name, w.getRoleName()) for w in windows))
        return 1
    found = [(item.name, item.getRoleName(), item) for item in descendants(windows[0])]
    problems = []
    for name, role in EXPECTED:
        if not any(found_name == name and found_role == role for found_name, found_role, _ in found):
            roles = [found_role for found_name, found_role, _ in found if found_name == name]
            problems.append("%r as %s (found as: %s)" % (name, role, ", ".join(roles) or "nothing"))
    for name, role, item in found:
        if item.getState().contains(pyatspi.STATE_FOCUSABLE) and not name.strip():
            problems.append("a focusable %s without a name" % role)
    first = [item for name, _, item in found if name == "Kanał 1"]
    if first:
        problems += muting_problems(first[0])
    if problems:
        print("missing or wrong in the accessibility tree:\n  " + "\n  ".join(problems))
        return 1
    print("%d controls found by name and role" % len(EXPECTED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
