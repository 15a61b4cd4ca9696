"""Drives the station's windows through the accessibility bus (AT-SPI), as a screen reader
would: finds windows and widgets by role and name, presses buttons, types into fields and
reads texts. Every wait is bounded and names what it waited for when it gives up."""

import time

import pyatspi


class E2EFailure(Exception):
    pass


def wait_for(what, probe, timeout=30.0, period=0.2):
    """Calls probe until it returns something true; returns that, or fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # a window vanished while it was being read: look again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise E2EFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(period)


def walk(node, depth=0, max_depth=40):
    if node is None or depth > max_depth:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1, max_depth)


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def text_of(node):
    """The node's own text: its Text interface, else its name."""
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return name_of(node)


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


class Application:
    """The accessible application of one running program, found by its name."""

    def __init__(self, name, timeout=30.0):
        self.name = name
        self.root = wait_for(f"the application '{name}' on the accessibility bus",
                             self._find, timeout)

    def _find(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and name_of(app) == self.name:
                return app
        return None

    def windows(self):
        return [w for w in (self.root.getChildAtIndex(i) for i in range(self.root.childCount))
                if w is not None]

    def window(self, title, timeout=30.0):
        def probe():
            for w in self.windows():
                if name_of(w) == title and is_showing(w):
                    return w
            return None
        return wait_for(f"the window '{title}'", probe, timeout)

    def message_box(self, text_part, timeout=30.0):
        """A showing window that holds a label containing text_part."""
        def probe():
            for w in self.windows():
                if not is_showing(w):
                    continue
                for node in walk(w, max_depth=6):
                    if role_of(node) == "label" and text_part in text_of(node):
                        return w
            return None
        return wait_for(f"a message '{text_part}'", probe, timeout)

    def window_titles(self):
        return [name_of(w) for w in self.windows() if is_showing(w)]


def find(root, role=None, name=None, contains=None, timeout=10.0):
    def probe():
        for node in walk(root):
            if role and role_of(node) != role:
                continue
            n = name_of(node)
            if name is not None and n != name:
                continue
            if contains is not None and contains not in n:
                continue
            return node
        return None
    return wait_for(f"{role or 'a node'} '{name or contains}'", probe, timeout)


def find_all(root, role):
    return [node for node in walk(root) if role_of(node) == role]


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def press_button(window, name, timeout=10.0):
    button = find(window, role="push button", name=name, timeout=timeout)
    press(button)


def dismiss(window, button, timeout=10.0):
    """Presses a button of a dialog and waits until the dialog has gone. An action arrives
    over the accessibility bus, so the program may handle it after input that follows; a
    close request sent while a modal dialog still stands is ignored, as the window system's
    would be."""
    press_button(window, button, timeout)
    wait_for(f"the window '{name_of(window)}' to close", lambda: not is_showing(window), timeout)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)
