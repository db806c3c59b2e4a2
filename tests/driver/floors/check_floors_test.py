#!/usr/bin/env python3
"""The floors check on a small tree that breaks the rule in known places: it
fails, names each file and include that breaks the rule, and passes over the
includes that keep it."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = sys.argv.pop(1)
SHARED = sys.argv.pop(1)


def run(root):
    return subprocess.run([sys.executable, CHECKER, "--root", root, "--shared", SHARED],
                          capture_output=True, text=True)


class FloorsCheck(unittest.TestCase):
    def test_a_tree_that_breaks_the_rule_fails_naming_file_and_include(self):
        result = run(os.path.join(HERE, "fixture"))
        self.assertEqual(result.returncode, 1, result.stdout)
        lines = result.stdout.splitlines()
        expected = [
            'core/Up.cpp:3: includes "bringup/Family.h"',
            'core/Up.cpp:4: includes "sim/boards.h"',
            'hw/Chip.cpp:4: includes "services/Tick.h"',
            'services/Tick.cpp:3: includes "tools/host/server.h"',
            'bringup/Family.cpp:2: includes "frame/Driver.h"',
            "Loose.cpp: lies outside the floors",
        ]
        for prefix in expected:
            self.assertTrue(any(line.startswith(prefix) for line in lines), prefix + "\n" + result.stdout)
        # Same floor, lower floors, a header beside the file, the kernel
        # layer, the bridge kit, the line-chip API above core, the shared
        # records and standard headers keep the rule.
        for kept in ("core/Record.h:", "core/Ring.h:", "frame/Driver.cpp:", "core/Up.cpp:2:",
                     "hw/Chip.cpp:2:", "hw/Chip.cpp:3:", "bringup/Family.cpp:3:"):
            self.assertFalse(any(line.startswith(kept) for line in lines), kept + "\n" + result.stdout)
        self.assertEqual(len(lines), len(expected) + 1, result.stdout)  # and the count line

    def test_a_core_file_may_not_take_the_line_chip_api(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            os.mkdir(os.path.join(root, "core"))
            with open(os.path.join(root, "core", "Line.cpp"), "w") as f:
                f.write('#include "proslic/proslic.h"\n')
            result = run(root)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn('core/Line.cpp:1: includes "proslic/proslic.h"', result.stdout)


if __name__ == "__main__":
    unittest.main()
