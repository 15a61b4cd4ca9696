#!/usr/bin/python3
"""The station end to end: the real program under X, driven through the accessibility bus,
against the simulated plant over loopback Modbus TCP and over a pseudo-terminal line."""

import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_driver import (Application, E2EFailure, dismiss, find, find_all,  # noqa: E402
                          is_showing, name_of, press, press_button, type_into, wait_for)
import desktop  # noqa: E402

APP_NAME = "TavrinMonitor"
FRAME_TITLE = "Tavrin Monitor"
ALARM_LINE = "Контроллер 'ID(1)', на датчике 07 'CO-1' превышен порог 1"
STARTED = time.monotonic()


def step(text):
    print(f"[{time.monotonic() - STARTED:6.1f} s] {text}", flush=True)


class Simulator:
    def __init__(self, sim, plant, args, log):
        self.log = open(log, "w")
        self.proc = subprocess.Popen([sim, "--scenario", plant, *args], stdout=subprocess.PIPE,
                                     stderr=self.log, text=True)
        self.lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise E2EFailure("the simulator ended before it was ready")
            self.lines.append(line.strip())
            if line.strip() == "ready":
                break

    def value(self, key):
        for line in self.lines:
            if line.startswith(key + " "):
                return line.split(" ", 1)[1]
        raise E2EFailure(f"the simulator printed no '{key}' line")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)


class Station:
    """One start of the program from the station directory."""

    def __init__(self, program, env, log):
        self.proc = subprocess.Popen([program], env=env, stdout=log, stderr=log)

    def app(self):
        return Application(APP_NAME, timeout=30)

    def wait_exit(self, what, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EFailure(f"the station did not end after {what}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def relaunched_station(program, after_pid, timeout=20):
    """The station a restart started by itself: the program run with --restart-after."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if (argv and os.path.realpath(argv[0].decode(errors="replace")) ==
                    os.path.realpath(program) and b"--restart-after" in argv and
                    str(after_pid).encode() in argv):
                return int(entry)
        time.sleep(0.1)
    raise E2EFailure("the station did not start again after the restart announcement")


def process_gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1].startswith("Z")  # ended, not yet reaped
    except OSError:
        return True


def end_relaunched(pid, timeout=20):
    """The relaunched station is not our child: SIGTERM, then watch it go."""
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + timeout
    while not process_gone(pid):
        if time.monotonic() > deadline:
            raise E2EFailure("the station started by the restart did not end on SIGTERM")
        time.sleep(0.1)


def stop_station(station):
    """A service stop or a logout: SIGTERM closes the station in order."""
    station.proc.send_signal(signal.SIGTERM)
    if station.wait_exit("SIGTERM") != 0:
        raise E2EFailure("the station did not close in order on SIGTERM")


def frame_of(app, timeout=30):
    return app.window(FRAME_TITLE, timeout)


def alarm_lines(app):
    strip = find(frame_of(app), name="Тревоги", timeout=30)
    return strip.description.split("\n") if strip.description else []


def wait_alarm(app, timeout=90):
    return wait_for(f"the alarm line '{ALARM_LINE}'",
                    lambda: ALARM_LINE in alarm_lines(app), timeout)


def search_tcp(app, port):
    step("first start: the warning, then the connection settings")
    warning = app.message_box("Для запуска приложения необходимо выполнить настройку соединений")
    press_button(warning, "OK")
    settings = app.window("Настройка соединений")
    press(find(settings, role="radio button", name="TCP/IP"))
    press_button(settings, "Поиск...")
    endpoint = app.window("Поиск")
    fields = find_all(endpoint, "text")
    if len(fields) < 5:
        raise E2EFailure(f"the search endpoint has {len(fields)} fields, not 4 + port")
    for field, value in zip(fields, ["127", "0", "0", "1", str(port)]):
        type_into(field, value)
    press_button(endpoint, "OK")
    step("searching the line")
    found = app.message_box("Обнаружены новые контроллеры", timeout=240)
    press_button(found, "OK")
    step("saving the found controllers")
    press_button(settings, "OK")
    restart = app.message_box("Изменены настройки соединений с контроллерами", timeout=20)
    press_button(restart, "OK")


def show_view(app, item):
    press(find(frame_of(app), role="menu item", name=item))


def showing_tables(app):
    return [t for t in find_all(frame_of(app), "table") if is_showing(t)]


def cell_texts(table):
    return [name_of(table.getChildAtIndex(i)) for i in range(table.childCount)]


def wait_cells(app, view, texts, timeout=60):
    """Waits until one table of the view shows every text of `texts` in its cells."""
    def probe():
        return any(all(t in cell_texts(table) for t in texts) for table in showing_tables(app))
    wait_for(f"the view '{view}' to show {texts}", probe, timeout)


def wait_rows(app, view, timeout=60):
    def probe():
        return any(t.queryTable().nRows > 0 for t in showing_tables(app))
    wait_for(f"rows in the view '{view}'", probe, timeout)


def screenshot(name):
    """With TAVRIN_E2E_SCREENSHOTS=DIR, saves what the screen shows as DIR/name.png."""
    where = os.environ.get("TAVRIN_E2E_SCREENSHOTS")
    if where:
        os.makedirs(where, exist_ok=True)
        time.sleep(0.5)  # the last refresh drawn
        subprocess.run(["import", "-window", "root", os.path.join(where, name + ".png")],
                       check=False)


def check_views(app):
    step("every view shows the plant")
    wait_cells(app, "Показания", ["CO-1", "CH4-1"])
    wait_for("CH4-1's reading of 0.2 % об.", lambda: any(
        c.startswith("0.2") and c.endswith("% об.")
        for t in showing_tables(app) for c in cell_texts(t)), 30)
    screenshot("readings-view")
    show_view(app, "Сеть")
    wait_cells(app, "Сеть", ["CO-1", "S100"])
    wait_cells(app, "Сеть", ["001", "Fan"])
    screenshot("network-view")
    for view, shot in (("Журнал событий", "event-journal"), ("Журнал порогов", "threshold-journal"),
                       ("Журнал измерений", "measurement-journal")):
        show_view(app, view)
        wait_rows(app, view)
        screenshot(shot)
    show_view(app, "Показания")


def controller_clock(port, unit):
    """Reads a controller's clock (input registers 2048-2049) over Modbus TCP."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(struct.pack(">HHHBBHH", 7, 0, 6, unit, 4, 2048, 2))
        answer = b""
        while len(answer) < 13:
            chunk = s.recv(64)
            if not chunk:
                break
            answer += chunk
    if len(answer) < 13 or answer[7] != 4:
        raise E2EFailure(f"the simulator's clock could not be read: {answer!r}")
    low, high = struct.unpack(">HH", answer[9:13])
    return low | (high << 16)


def set_clock(app, port):
    step("setting controller 1's clock from the station")
    before = controller_clock(port, 1)
    if abs(before - time.time()) < 3600:
        raise E2EFailure("the plant's clock should start two hours behind")
    show_view(app, "Сеть")
    button = wait_for("the controller's settings button", lambda: next(
        (b for b in find_all(frame_of(app), "push button")
         if name_of(b) == "Настройки" and is_showing(b)), None), 20)
    x, y, w, h = button.queryComponent().getExtents(0)
    press(button)
    time.sleep(0.5)
    # The drop-down menu is a popup, which the accessibility tree leaves out: click its first
    # item, "Коррекция времени", where it opens under the button.
    subprocess.run(["xdotool", "mousemove", str(x + 40), str(y + h + 10)], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "click", "1"], check=True)
    dialog = app.window("Коррекция времени", 20)
    press_button(dialog, "OK")
    password = app.window("Требуется ввод пароля", 20)
    type_into(find(password, role="password text"), "1234")
    press_button(password, "OK")
    done = app.message_box("Коррекция времени контроллера выполнена успешно.", 30)
    dismiss(done, "OK")
    after = controller_clock(port, 1)
    if abs(after - time.time()) > 60:
        raise E2EFailure(f"the controller's clock reads {after}, the PC's {time.time():.0f}")
    step("the controller's clock follows the PC's")
    show_view(app, "Показания")


def check_panel(app):
    """The panel turns the pages only every 300 s, so it shows the crossing sensor's page,
    the second, only because a page with an alarm comes first."""
    step("the sensors panel shows the alarm page")
    # F11, as the menu item says. Its menu action would destroy the frame, and the item with
    # it, before the accessibility bus got its reply. With no window manager the keyboard
    # follows the pointer.
    subprocess.run(["xdotool", "mousemove", "500", "300", "key", "F11"], check=True)
    panel = app.window("Панель датчиков", 20)
    wait_for("CO-1 over threshold 1 on the panel", lambda: any(
        line.startswith("CO-1 ") and line.endswith(" превышен порог 1")
        for line in (panel.description or "").split("\n")), 60)
    screenshot("sensors-panel-alarm")
    # Any key closes the panel.
    subprocess.run(["xdotool", "mousemove", "640", "400", "key", "Escape"], check=True)
    wait_for("the panel to close", lambda: not is_showing(panel), 20)
    frame_of(app, timeout=20)


def start_until_alarm(program, env, log, stations):
    """Starts the station and waits for its frame and the plant's alarm line."""
    station = Station(program, env, log)
    stations.append(station)
    app = station.app()
    frame_of(app)
    wait_alarm(app)
    return station, app


def sound_played(path):
    return os.path.exists(path) and os.path.getsize(path) > 0


def close_to_tray(app, tray):
    step("closing the frame to the notification area")
    window = wait_for("the frame's X window", lambda: desktop.find_window(FRAME_TITLE), 20)
    desktop.request_close(window)
    choice = app.message_box("Выберите действие при закрытии главного окна приложения", 20)
    press_button(choice, "Свернуть в область уведомлений")
    wait_for("the tray icon to dock", lambda: tray.pump() > 0, 20)
    wait_for("the frame to close", lambda: desktop.find_window(FRAME_TITLE) is None, 20)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--station", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--plant", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    work = args.work
    station_dir = os.path.join(work, "station")
    os.makedirs(station_dir, exist_ok=True)
    program = os.path.join(station_dir, "TavrinMonitor")
    shutil.copy2(args.station, program)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    sound_file = os.path.join(work, "sound.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n'
                % sound_file)
    env = dict(os.environ, HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", CANBERRA_DRIVER="alsa",
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.pop("QT_QPA_PLATFORM", None)
    log = open(os.path.join(work, "station.log"), "w")
    tray = desktop.NotificationArea()

    sims, stations = [], []
    try:
        sim = Simulator(args.sim, args.plant,
                        # absent units answered at once, so the search takes seconds
                        ["--tcp", "127.0.0.1:0", "--absent-unit-exception", "0x0A"],
                        os.path.join(work, "sim-tcp.log"))
        sims.append(sim)
        port = int(sim.value("tcp").rsplit(":", 1)[1])
        step(f"the plant serves Modbus TCP on port {port}")

        first = Station(program, env, log)
        stations.append(first)
        search_tcp(first.app(), port)
        first_pid = first.proc.pid
        code = first.wait_exit("the restart announcement")
        if code != 0:
            raise E2EFailure(f"the station did not end in order after the announcement ({code})")
        relaunched = relaunched_station(program, first_pid)
        step("the station closed for the restart and started again by itself")
        end_relaunched(relaunched)
        add_panel_settings(program)
        step("the restarted station ended on SIGTERM; starting it by hand with panel settings")

        station, app = start_until_alarm(program, env, log, stations)
        step("the alarm line is on the red strip")
        wait_for("the alarm sound", lambda: sound_played(sound_file), 30)
        step("the alarm sound was played")
        check_views(app)
        check_panel(app)
        set_clock(app, port)
        close_to_tray(app, tray)
        step("second start of the program")
        second = Station(program, env, log)
        if second.wait_exit("activating the first station", 20) != 0:
            raise E2EFailure("the second start did not end in order")
        frame_of(app, timeout=20)
        step("the frame is back")

        stop_station(station)
        sim.stop()
        sims.remove(sim)

        step("a serial line: the plant on a pseudo-terminal linked as COM3")
        rtu = Simulator(args.sim, args.plant,
                        ["--rtu", "--rtu-link", os.path.join(station_dir, "COM3")],
                        os.path.join(work, "sim-rtu.log"))
        sims.append(rtu)
        write_serial_settings(program, port=3)
        station, _ = start_until_alarm(program, env, log, stations)
        step("the alarm line arrived over the serial line")
        stop_station(station)
        step("passed")
        return 0
    except E2EFailure as failure:
        print(f"station_e2e: FAILED: {failure}", file=sys.stderr)
        for s in stations:
            if s.proc.poll() is None:
                try:
                    titles = Application(APP_NAME, timeout=2).window_titles()
                    print(f"station_e2e: windows showing: {titles}", file=sys.stderr)
                except E2EFailure:
                    pass
        subprocess.run(["import", "-window", "root", os.path.join(work, "failure.png")],
                       check=False)
        return 1
    finally:
        for s in stations:
            s.kill()
        for s in sims:
            s.proc.kill()


def settings_path(program):
    return program + "Settings.ini"


def add_panel_settings(program):
    """A wall display's panel: 3 x 2 boxes a page, pages turned only every 300 s."""
    with open(settings_path(program), "ab") as f:
        f.write(b"[PanelSettings]\r\nConfig=0\r\nSwitchPeriod=300\r\nAlertSwitchPeriod=1\r\n")


def write_serial_settings(program, port):
    """The settings a station on one serial line with controllers 1 and 2 would have."""
    path = settings_path(program)
    lines = ["[ConnectionSettings]", "Tcp=0", f"Port={port}", "Rate=115200",
             "Parity=0", "StopBits=0", "PwdTm=900", "Count=2",
             "Id_0=1", "Title_0=ID(1)", "Id_1=2", "Title_1=ID(2)",
             "[CommonSettings]", "AskOnClose=0", "ExitOnClose=1"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    sys.exit(main())
