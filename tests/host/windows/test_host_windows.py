#!/usr/bin/env python3
"""The Windows host program, cross-built, run under wine with the fake engine and fake plug-ins; its resources read
with pefile and objdump. Needs a display (run under xvfb-run) and CORVANE_WINDOWS_BUILD, the cross-build folder
(scripts/build-windows). The wine prefix lives in that folder and is made on the first run."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import pefile

BUILD = os.path.abspath(os.environ.get("CORVANE_WINDOWS_BUILD", "build/windows"))
BIN = os.path.join(BUILD, "bin")
EXE = os.path.join(BIN, "corvane.exe")
OBJDUMP = os.environ.get("CORVANE_OBJDUMP", "x86_64-w64-mingw32-objdump")
THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"

WINE_ENV = dict(os.environ,
                WINEPREFIX=os.path.abspath(os.path.join(BUILD, "wineprefix")),
                WINEDEBUG="-all",
                # No prompts to install the .NET and HTML runtimes.
                WINEDLLOVERRIDES="mscoree,mshtml=",
                LC_ALL="C.UTF-8")
for name in [k for k in WINE_ENV if k.startswith("CORVANE_FAKE_")]:
    del WINE_ENV[name]


def wine(*args, env=None, cwd=None, timeout=60):
    # Output goes to files, not pipes: wine's background processes inherit them and would hold a pipe open.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(["wine", *args], env=env or WINE_ENV, cwd=cwd, stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def set_theme(value):
    """Sets "AppsUseLightTheme" with wine's own registry tool; None deletes it."""
    if value is None:
        wine("reg", "delete", THEME_KEY, "/v", "AppsUseLightTheme", "/f")
    else:
        wine("reg", "add", THEME_KEY, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", str(value), "/f")


class Run:
    """One start of the program: its exit code, output and the fake engine's trace."""

    def __init__(self, args=(), script="close", dpi=None, fail=None, launch_line=None, bin_dir=BIN, theme=None,
                 screen=None):
        set_theme(theme)
        with tempfile.TemporaryDirectory() as work:
            trace = os.path.join(work, "trace.jsonl")
            env = dict(WINE_ENV, CORVANE_FAKE_TRACE=windows_path(trace), CORVANE_FAKE_SCRIPT=script)
            if dpi is not None:
                env["CORVANE_FAKE_DPI"] = str(dpi)
            if fail is not None:
                env["CORVANE_FAKE_FAIL"] = fail
            exe = os.path.join(bin_dir, "corvane.exe")
            if screen is not None:
                # A wine desktop of that size is the one monitor the program sees.
                done = wine("explorer", "/desktop=corvane_%s,%s" % (screen, screen), exe, *args, env=env,
                            cwd=bin_dir)
            elif launch_line is None:
                done = wine(exe, *args, env=env, cwd=bin_dir)
            else:
                done = wine(os.path.join(BIN, "launch.exe"), windows_path(exe), launch_line, env=env, cwd=bin_dir)
            self.code = done.returncode
            self.stdout = done.stdout.decode("utf-8", "replace")
            self.stderr = done.stderr.decode("utf-8", "replace")
            self.events = []
            if os.path.exists(trace):
                with open(trace, "rb") as f:
                    self.events = [json.loads(line) for line in f.read().decode("utf-8").splitlines()]

    def of(self, kind):
        return [e for e in self.events if e["event"] == kind]

    def one(self, kind):
        found = self.of(kind)
        assert len(found) == 1, (kind, self.events)
        return found[0]

    def after(self, step):
        return next(e for e in self.events if e["event"] == "after" and e["step"] == step)

    def between(self, step, kind):
        """Events of `kind` after the start of `step` and before its end."""
        start = self.events.index({"event": "step", "step": step})
        end = self.events.index(self.after(step))
        return [e for e in self.events[start:end] if e["event"] == kind]


def setUpModule():
    if not os.path.exists(os.path.join(WINE_ENV["WINEPREFIX"], "system.reg")):
        subprocess.run(["wineboot", "-i"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300, check=True)
        subprocess.run(["wineserver", "-w"], env=WINE_ENV, timeout=120)
    # One wine server for all the runs, so each start is quick.
    subprocess.run(["wineserver", "-p"], env=WINE_ENV, timeout=60)


def restart_wine_server():
    subprocess.run(["wineserver", "-k"], env=WINE_ENV, timeout=60)
    subprocess.run(["wineserver", "-w"], env=WINE_ENV, timeout=60)
    subprocess.run(["wineserver", "-p"], env=WINE_ENV, timeout=60)


def tearDownModule():
    subprocess.run(["wineserver", "-k"], env=WINE_ENV)


class HostSession(unittest.TestCase):
    """One whole session at 96 dpi: start-up, the window's messages, the theme and the end."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = Run(args=["\u00e4\u20ac"], theme=0,
                       script="dpi,size,activate,fonts,hook,theme:1,theme:sz,theme:none,theme:0,close")
        print(cls.run_.stdout, end="")

    def test_ends_with_exit_code_0_after_one_quit_and_unregisters_the_class(self):
        run = self.run_
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.one("exit"), {"event": "exit", "quits": 1, "class_registered": False})
        # The engine goes with the window, before the loop ends.
        self.assertEqual([e["event"] for e in run.events[-3:]], ["step", "destroy", "exit"])
        self.assertIn("fake engine: running data\\app.so with 1 entry arguments", run.stdout)

    def test_starts_the_engine_on_the_project_in_a_single_threaded_apartment(self):
        create = self.run_.one("create")
        self.assertEqual(create["args"], ["\u00e4\u20ac"])
        self.assertEqual(create["args"][0].encode("utf-8"), bytes.fromhex("C3A4E282AC"))
        self.assertEqual((create["assets"], create["icu_data"], create["app_library"], create["entry_point"]),
                         ("data\\engine_assets", "data\\icudtl.dat", "data\\app.so", ""))
        self.assertIn(create["apartment"], (0, 3))  # APTTYPE_STA or APTTYPE_MAINSTA
        # The engine gets the client size of the hidden window.
        self.assertFalse(create["visible"])
        self.assertEqual(create["rect"], [10, 10, 1290, 730])
        frame = self.run_.one("frame")
        self.assertEqual([create["width"], create["height"]], frame["client"][2:])

    def test_registers_the_plugins_in_order_between_view_and_content(self):
        run = self.run_
        start = [e["event"] for e in run.events[:run.events.index(run.one("frame"))]]
        self.assertEqual(start, ["dpi", "dwm", "create"] + ["registrar", "plugin"] * 6 +
                         ["next_frame_callback", "force_redraw"])
        names = ["file_selector", "secure_storage", "time_zone", "geolocation", "bluetooth_le", "url_opener"]
        self.assertEqual([e["name"] for e in run.of("registrar")], names)
        self.assertEqual([(e["name"], e["registrar"]) for e in run.of("plugin")], [(n, n) for n in names])
        for registrar in run.of("registrar"):
            self.assertEqual((registrar["engine"], registrar["view"], registrar["content_set"]), (True, True, False))

    def test_shows_the_window_only_on_the_first_frame_with_the_view_as_focused_content(self):
        frame, shown = self.run_.one("frame"), self.run_.one("shown")
        self.assertFalse(frame["visible"])
        self.assertTrue(shown["visible"])
        self.assertTrue(shown["content_parent_is_host"])
        self.assertEqual(shown["content"], shown["client"])
        self.assertTrue(shown["content_focused"])

    def test_moves_to_the_suggested_rectangle_on_a_dpi_change(self):
        moves = self.run_.between("dpi", "set_window_pos")
        self.assertEqual(moves, [{"event": "set_window_pos", "after_null": True, "x": 100, "y": 50, "cx": 1920,
                                  "cy": 1080, "flags": 0x0004 | 0x0010}])  # SWP_NOZORDER | SWP_NOACTIVATE
        self.assertEqual(self.run_.after("dpi")["rect"], [100, 50, 2020, 1130])

    def test_resizes_and_focuses_the_content(self):
        sized = self.run_.after("size")
        self.assertEqual(sized["rect"], [100, 50, 900, 650])
        self.assertEqual(sized["content"], sized["client"])
        self.assertFalse(self.run_.one("before_activate")["content_focused"])
        self.assertTrue(self.run_.after("activate")["content_focused"])

    def test_engine_sees_messages_first_and_reloads_fonts(self):
        fonts = [e["event"] for e in self.run_.events[self.run_.events.index({"event": "step", "step": "fonts"}):]]
        self.assertEqual(fonts[:4], ["step", "hook", "reload_fonts", "after"])
        self.assertEqual(self.run_.one("claimed")["result"], 0x5EED)

    def test_title_bar_follows_the_theme_value(self):
        run = self.run_
        dark = {"event": "dwm", "attribute": 20, "value": 1, "size": 4}
        light = dict(dark, value=0)
        # Set with `wine reg add` before the start: dark at creation, before the engine exists.
        self.assertEqual(run.events[:run.events.index(run.one("create"))], [run.one("dpi"), dark])
        for step, calls in [("theme:1", [light]), ("theme:sz", []), ("theme:none", []), ("theme:0", [dark])]:
            self.assertEqual(run.between(step, "dwm"), calls, step)


class HostStarts(unittest.TestCase):

    def test_window_is_scaled_by_the_monitor_dpi(self):
        # The display is 2560x1600 (tests/host/CMakeLists.txt): at 144 dpi the window fits and keeps its place; at
        # 192 dpi it is 20 px too wide and moves left.
        for dpi, rect in [(144, [15, 15, 1935, 1095]), (120, [12, 12, 1612, 912]), (192, [0, 20, 2560, 1460])]:
            run = Run(dpi=dpi)
            self.assertEqual(run.code, 0, run.stderr)
            self.assertEqual(run.one("dpi")["dpi"], dpi)
            self.assertTrue(run.one("dpi")["monitor"])
            self.assertEqual(run.one("create")["rect"], rect, dpi)
            self.assertEqual(run.of("dwm"), [])  # no theme value: the title bar is left alone

    def test_window_lies_inside_a_1920x1080_screen_at_every_scale(self):
        # The wine server keeps the monitors of the last desktop it made: a new one sees the display's again.
        self.addCleanup(restart_wine_server)
        # 120 dpi fits and keeps its place; at 144 and 192 dpi the scaled window is as large as the screen or larger.
        for dpi, rect in [(120, [12, 12, 1612, 912]), (144, [0, 0, 1920, 1080]), (192, [0, 0, 1920, 1080])]:
            with self.subTest(dpi=dpi):
                run = Run(dpi=dpi, screen="1920x1080")
                self.assertEqual(run.one("dpi")["work"], [0, 0, 1920, 1080])
                self.assertEqual(run.one("create")["rect"], rect)
                self.assertEqual(run.one("exit")["quits"], 1)

    def test_arguments_reach_the_app_in_utf8(self):
        for what, run, args in [
            ("none", Run(), []),
            ("lone surrogate", Run(launch_line="corvane.exe \\uD800 \\u00E4"), ["", "\u00e4"]),
            ("quoted", Run(launch_line='corvane.exe "a b" \\u20AC'), ["a b", "\u20ac"]),
        ]:
            self.assertEqual(run.code, 0, what + run.stderr)
            self.assertEqual(run.one("create")["args"], args, what)

    def test_engine_or_view_failure_exits_1_without_a_window(self):
        for fail in ["engine", "view"]:
            run = Run(fail=fail)
            self.assertEqual(run.code, 1, fail)
            self.assertEqual([e["event"] for e in run.events], ["dpi", "create", "destroy", "exit"], fail)
            self.assertFalse(run.one("create")["visible"])
            self.assertEqual(run.one("exit")["quits"], 0)
            self.assertFalse(run.one("exit")["class_registered"])
            self.assertIn("fake engine: the %s could not be" % fail, run.stderr)

    def test_missing_plugin_library_stops_the_start(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in os.listdir(BIN):
                if name != "corvane_geolocation.dll":
                    shutil.copy(os.path.join(BIN, name), folder)
            run = Run(bin_dir=folder)
            self.assertNotIn(run.code, (0, 1))
            self.assertEqual(run.events, [])

    def test_windows_routines(self):
        done = wine(os.path.join(BIN, "host_windows_tests.exe"), cwd=BIN, timeout=120)
        output = done.stdout.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, output)
        print(output.splitlines()[-1])


class Resources(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def test_version_resource(self):
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings["FileVersion"], "1.7.23+601100")
        self.assertEqual(strings["ProductVersion"], "1.7.23+601100")
        self.assertEqual((strings["FileDescription"], strings["ProductName"]), ("Corvane", "Corvane"))
        self.assertEqual((strings["InternalName"], strings["OriginalFilename"]), ("corvane", "corvane.exe"))
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
                   fixed.FileVersionLS & 0xFFFF)
        self.assertEqual(numbers, (1, 7, 23, 11276))
        self.assertEqual(fixed.ProductVersionMS, fixed.FileVersionMS)
        self.assertEqual(fixed.ProductVersionLS, fixed.FileVersionLS)

    def resources(self, kind):
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if entry.id == kind:
                return entry.directory.entries
        return []

    def test_manifest(self):
        import xml.etree.ElementTree as ET
        (manifest,) = self.resources(pefile.RESOURCE_TYPE["RT_MANIFEST"])
        self.assertEqual(manifest.id, 1)
        data = manifest.directory.entries[0].data.struct
        root = ET.fromstring(self.pe.get_data(data.OffsetToData, data.Size))
        level = root.find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        awareness = root.find(".//{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        self.assertEqual(awareness.text, "PerMonitorV2")
        systems = root.findall(".//{urn:schemas-microsoft-com:compatibility.v1}supportedOS")
        self.assertEqual([s.get("Id") for s in systems], ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])

    def test_icon_group_101_has_seven_sizes(self):
        (group,) = self.resources(pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        self.assertEqual(group.id, 101)
        data = group.directory.entries[0].data.struct
        raw = self.pe.get_data(data.OffsetToData, data.Size)
        count = int.from_bytes(raw[4:6], "little")
        sizes = sorted(raw[6 + 14 * i] or 256 for i in range(count))
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256])
        self.assertEqual(len(self.resources(pefile.RESOURCE_TYPE["RT_ICON"])), 7)

    def test_windowed_64_bit_program_importing_engine_and_plugins(self):
        # objdump's own words ("file format") are translated under other locales.
        dump = subprocess.run([OBJDUMP, "-p", EXE], capture_output=True, text=True, check=True,
                              env=dict(os.environ, LC_ALL="C")).stdout
        self.assertIn("file format pei-x86-64", dump)
        self.assertIn("(Windows GUI)", dump)
        imports = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        expected = {"corvane_engine.dll", "corvane_file_selector.dll", "corvane_secure_storage.dll",
                    "corvane_time_zone.dll", "corvane_geolocation.dll", "corvane_bluetooth_le.dll",
                    "corvane_url_opener.dll", "dwmapi.dll", "user32.dll", "ole32.dll", "shell32.dll"}
        self.assertLessEqual(expected, imports)
        # Nothing of the compiler's runtime beside the program.
        self.assertFalse({i for i in imports if i.startswith(("libstdc++", "libgcc", "libwinpthread"))})


if __name__ == "__main__":
    unittest.main(verbosity=2)
