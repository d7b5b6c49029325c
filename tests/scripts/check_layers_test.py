#!/usr/bin/env python3
"""The layer check (scripts/check_layers.py) on copies of src/ with one fault
planted in each: it must name the fault and exit 1; on the untouched copy it
must pass.

Usage: check_layers_test.py SOURCE_DIR
"""
import contextlib
import importlib.util
import io
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
CHECK = SOURCE_DIR / "scripts" / "check_layers.py"


def add_include(path, target):
    def plant(src):
        with open(src / path, "a") as f:
            f.write(f'\n#include "{target}"\n')
    return plant


def add_file(path, text):
    def plant(src):
        (src / path).parent.mkdir(parents=True, exist_ok=True)
        (src / path).write_text(text)
    return plant


def rename(old, new):
    def plant(src):
        (src / old).rename(src / new)
    return plant


def both(*plants):
    def plant(src):
        for p in plants:
            p(src)
    return plant


# name, the fault, lines the check must print.
CASES = [
    ("machine includes the host", add_include("machine/rtc.cpp", "host/unique_fd.h"),
     ['src/machine/rtc.cpp includes "host/unique_fd.h": machine may include only machine, '
      'platform/services.h, platform/cmos_map.h']),
    ("machine includes the program beyond the services' face",
     add_include("machine/machine.h", "platform/setup_settings.h"),
     ['src/machine/machine.h includes "platform/setup_settings.h"']),
    ("machine reaches the host by a relative path", add_include("machine/cpu.cpp", "../host/unique_fd.h"),
     ['src/machine/cpu.cpp includes "../host/unique_fd.h"']),
    ("the page includes the host", add_include("web/web_frontend.cpp", "host/cmos_image.h"),
     ['src/web/web_frontend.cpp includes "host/cmos_image.h"']),
    ("the shared pieces include the host", add_include("portable/key_script.cpp", "host/unique_fd.h"),
     ['src/portable/key_script.cpp includes "host/unique_fd.h"']),
    ("the program includes the machine", add_include("control/main_menu.cpp", "machine/rtc.h"),
     ['src/control/main_menu.cpp includes "machine/rtc.h"']),
    ("a chipset editor includes the commit", add_include("chipset/ems.cpp", "control/commit.h"),
     ['src/chipset/ems.cpp includes "control/commit.h"']),
    ("an item editor includes a chipset editor", add_include("editors/date_time.cpp", "chipset/ems.h"),
     ['src/editors/date_time.cpp includes "chipset/ems.h"']),
    ("the DOS back end includes the machine", add_include("dos/services_dos.cpp", "machine/cpu.h"),
     ['src/dos/services_dos.cpp includes "machine/cpu.h"']),
    ("an include that names no folder", add_include("host/session.cpp", "session_parts.h"),
     ['src/host/session.cpp includes "session_parts.h", which is in no folder of src']),
    ("a folder the check does not know", add_file("extras/extra.cpp", '#include "host/session.h"\n'),
     ["src/extras: a folder the layer check does not know"]),
    ("a renamed folder", rename("portable", "shared"),
     ["src/shared: a folder the layer check does not know",
      "src/portable: a layer of the check that src/ no longer has"]),
    ("a source outside every folder", add_file("loose.cpp", "int loose;\n"),
     ["src/loose.cpp: a source outside every layer"]),
    ("the shared pieces open the host's namespace",
     add_file("portable/extra.h", "#pragma once\nnamespace host {\nint extra();\n}\n"),
     ["src/portable/extra.h opens namespace host: portable stands in namespace portable"]),
    ("the program opens the machine's namespace",
     add_file("platform/extra.h", "#pragma once\nnamespace at {\nint extra();\n}\n"),
     ["src/platform/extra.h opens namespace at: platform stands in the global namespace"]),
    ("an unscoped enumeration of the program",
     add_file("editors/extra.cpp", "#include <cstdint>\nenum Side : uint8_t { Left, Right };\n"),
     ["src/editors/extra.cpp: the enumeration Side is unscoped"]),
    ("a circle", both(add_file("platform/loop_a.h", '#include "platform/loop_b.h"\n'),
                      add_file("platform/loop_b.h", '#include "loop_a.h"\n')),
     ["circle: platform/loop_a -> platform/loop_b -> platform/loop_a"]),
]


def run_check(source_dir):
    """The check as the build runs it: its exit status and what it prints."""
    return subprocess.run([sys.executable, str(CHECK), str(source_dir)],
                          capture_output=True, text=True)


def check_in_process(source_dir):
    """The same check called in this process, which saves a start of Python per
    case: its return value and what it printed."""
    spec = importlib.util.spec_from_file_location("check_layers", CHECK)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = module.main(str(source_dir))
    return status, out.getvalue()


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="layers-"))
        shutil.copytree(SOURCE_DIR / "src", self.dir / "src")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_the_untouched_tree_passes(self):
        result = run_check(self.dir)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("no include crosses a layer the wrong way, no circle", result.stdout)

    def test_every_planted_fault_is_named_and_fails(self):
        for name, plant, expected in CASES:
            with self.subTest(name):
                shutil.rmtree(self.dir / "src")
                shutil.copytree(SOURCE_DIR / "src", self.dir / "src")
                plant(self.dir / "src")
                status, out = check_in_process(self.dir)
                self.assertEqual(status, 1, out)
                printed = out.splitlines()
                for line in expected:
                    self.assertTrue(any(p.startswith(line) for p in printed),
                                    f"{line!r} not in:\n{out}")
                self.assertEqual(len(printed), len(expected), out)

    def test_a_fault_ends_the_command_with_status_1(self):
        add_include("machine/rtc.cpp", "host/unique_fd.h")(self.dir / "src")
        result = run_check(self.dir)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn('src/machine/rtc.cpp includes "host/unique_fd.h"', result.stdout)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        SOURCE_DIR = pathlib.Path(sys.argv.pop(1)).resolve()
        CHECK = SOURCE_DIR / "scripts" / "check_layers.py"
    unittest.main()
