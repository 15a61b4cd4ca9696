"""What the desktop around the station provides, made with python-xlib: a notification area
(the tray selection owner that docks icons) and the window manager's close request."""

from Xlib import X, display
from Xlib.protocol import event


class NotificationArea:
    """Owns _NET_SYSTEM_TRAY_S<screen> so programs see a notification area and dock their
    icons into it; counts the dock requests it receives."""

    def __init__(self):
        self.d = display.Display()
        screen = self.d.screen()
        self.window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth)
        self.selection = self.d.intern_atom(f"_NET_SYSTEM_TRAY_S{self.d.get_default_screen()}")
        self.opcode = self.d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
        self.window.set_selection_owner(self.selection, X.CurrentTime)
        self.d.flush()
        manager = event.ClientMessage(
            window=screen.root, client_type=self.d.intern_atom("MANAGER"),
            data=(32, [X.CurrentTime, self.selection, self.window.id, 0, 0]))
        screen.root.send_event(manager, event_mask=X.StructureNotifyMask)
        self.d.flush()
        self.docked = 0

    def pump(self):
        """Handles pending requests; returns how many icons asked to dock so far."""
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.ClientMessage and e.client_type == self.opcode:
                if e.data[1][1] == 0:  # SYSTEM_TRAY_REQUEST_DOCK
                    self.docked += 1
        return self.docked


def _windows(d, node):
    yield node
    for child in node.query_tree().children:
        yield from _windows(d, child)


def find_window(title):
    d = display.Display()
    net_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for w in _windows(d, d.screen().root):
        try:
            prop = w.get_full_property(net_name, utf8)
            name = prop.value.decode() if prop else (w.get_wm_name() or "")
        except Exception:
            continue
        if name == title:
            attrs = w.get_attributes()
            if attrs.map_state == X.IsViewable:
                return w.id
    return None


def request_close(window_id):
    """What a window manager sends when the operator clicks the title bar's close button."""
    d = display.Display()
    w = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=w, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(message, event_mask=X.NoEventMask)
    d.flush()
