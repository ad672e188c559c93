#!/usr/bin/env python3
"""End-to-end checks of the arena-sim program: run it, read what it prints.

Usage: sim_test.py PATH/TO/arena-sim [unittest arguments...]
"""
import json
import re
import subprocess
import sys
import unittest

SIM = None

FIELDS = {
    "scene": str,
    "balls": int,
    "seed": int,
    "simulated_seconds": (int, float),
    "steps": int,
    "passes": int,
    "contacts": int,
    "wall_seconds": (int, float),
    "steps_per_second": (int, float),
    "energy_start": (int, float),
    "energy_end": (int, float),
    "energy_drift": (int, float),
    "worst_energy_drift": (int, float),
    "escapes": int,
    "deepest_overlap": (int, float),
}

CONTACT_LINE = re.compile(r"^(\d+) collisions at time \d\.\d{6}e[+-]\d\d betweem ((?:\(\d+,\d+\) )+)$")


def run(*args):
    return subprocess.run([SIM, *args], capture_output=True, text=True, timeout=120)


def json_summary(test, *args):
    result = run(*args, "--json")
    test.assertEqual(result.returncode, 0, result.stderr)
    lines = result.stdout.splitlines()
    test.assertTrue(lines, "no output")
    return json.loads(lines[-1]), result


class GasTest(unittest.TestCase):
    def test_fifty_balls_for_five_seconds_stay_inside_and_keep_their_energy(self):
        summary, _ = json_summary(self, "--scene", "gas", "--balls", "50", "--seconds", "5")
        self.assertEqual(summary["scene"], "gas")
        self.assertEqual(summary["balls"], 50)
        self.assertEqual(summary["steps"], 300)
        self.assertEqual(summary["simulated_seconds"], 5)
        self.assertEqual(summary["escapes"], 0)
        self.assertGreater(summary["contacts"], 0)
        self.assertGreaterEqual(summary["passes"], summary["steps"])
        # Wall bounces lose a little to the walls' finite mass (a few 1e-4 here);
        # anything near a percent would mean a faulty response or step.
        self.assertLess(abs(summary["energy_drift"]), 2e-3)
        self.assertLess(abs(summary["worst_energy_drift"]), 2e-3)
        self.assertGreaterEqual(abs(summary["worst_energy_drift"]), abs(summary["energy_drift"]))
        self.assertLess(summary["deepest_overlap"], 1e-6)

    def test_same_seed_same_run_other_seed_other_run(self):
        args = ("--scene", "gas", "--balls", "30", "--seconds", "2")
        a, _ = json_summary(self, *args, "--seed", "99")
        b, _ = json_summary(self, *args, "--seed", "99")
        c, _ = json_summary(self, *args, "--seed", "100")
        for key in ("contacts", "passes", "energy_end"):
            self.assertEqual(a[key], b[key], key)
        self.assertNotEqual(a["energy_start"], c["energy_start"])

    def test_larger_balls_on_a_wider_grid_stay_inside_and_keep_their_energy(self):
        args = ("--scene", "gas", "--balls", "24", "--seconds", "3")
        big, _ = json_summary(self, *args, "--radius", "20")
        small, _ = json_summary(self, *args)
        self.assertEqual(big["balls"], 24)
        self.assertEqual(big["escapes"], 0)
        self.assertGreater(big["contacts"], 0)
        self.assertLess(abs(big["worst_energy_drift"]), 2e-3)
        self.assertLess(big["deepest_overlap"], 1e-6)
        # Four times the mass per ball, on a grid twice as wide.
        self.assertNotEqual(big["energy_start"], small["energy_start"])

    def test_both_engines_give_the_same_run(self):
        args = ("--scene", "gas", "--balls", "100", "--seconds", "2")
        fast, _ = json_summary(self, *args, "--engine", "fast")
        literal, _ = json_summary(self, *args, "--engine", "literal")
        for key in ("passes", "contacts", "energy_end", "worst_energy_drift", "deepest_overlap", "escapes"):
            self.assertEqual(fast[key], literal[key], key)

    def test_text_summary_names_every_figure(self):
        result = run("--scene", "gas", "--balls", "20", "--seconds", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        text = result.stdout
        for label in ("scene:", "balls:", "simulated seconds:", "steps:", "passes:", "contacts:",
                      "wall seconds:", "steps per second:", "energy drift:", "worst energy drift:",
                      "escapes:", "deepest overlap:"):
            self.assertRegex(text, r"(?m)^" + re.escape(label) + r" +\S", label)
        self.assertRegex(text, r"(?m)^steps: +60$")
        self.assertNotRegex(text, "collisions at time")


class JsonTest(unittest.TestCase):
    def test_every_scene_prints_one_object_with_every_field_and_nothing_else(self):
        for scene in ("demo", "gas", "clicks"):
            with self.subTest(scene=scene):
                result = run("--scene", scene, "--seconds", "3", "--json")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "", "no progress or noise in --json runs")
                self.assertEqual(result.stdout.count("\n"), 1, result.stdout[:300])
                summary = json.loads(result.stdout)
                self.assertEqual(set(summary), set(FIELDS))
                for key, kind in FIELDS.items():
                    self.assertIsInstance(summary[key], kind, key)
                self.assertEqual(summary["scene"], scene)
                self.assertEqual(summary["steps"], 180)
                self.assertEqual(summary["seed"], 12345)
                self.assertGreater(summary["steps_per_second"], 0)

    def test_log_lines_come_before_the_object(self):
        result = run("--scene", "clicks", "--balls", "8", "--seconds", "3", "--log", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        summary = json.loads(lines[-1])
        contact_lines = [line for line in lines[:-1] if "collisions at time" in line]
        self.assertTrue(contact_lines)
        self.assertGreater(summary["contacts"], 0)


class BadArgumentsTest(unittest.TestCase):
    CASES = [
        (["--frobnicate"], "not expected"),
        (["--scene", "plasma"], "unknown scene"),
        (["--scene", "gas", "--balls", "668"], "1 to 667"),
        (["--scene", "gas", "--balls", "many"], "whole number"),
        (["--seconds", "-2"], "greater than 0"),
        (["--seconds", "ten"], "needs a number"),
        (["--seed", "-1"], "--seed"),
        (["--scene"], "needs a value"),
        (["--balls", "5"], "demo"),
        (["leftover"], "not expected"),
        (["--scene", "gas", "--radius", "0"], "--radius must be from 1 to 100"),
        (["--scene", "gas", "--radius", "5", "--balls", "1998"], "1 to 1997"),
        (["--engine", "warp"], "unknown engine"),
    ]

    def test_bad_input_exits_2_with_one_reason_and_the_usage(self):
        for args, reason in self.CASES:
            with self.subTest(args=args):
                result = run(*args, "--json")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "", "nothing simulated, nothing printed")
                first, _, rest = result.stderr.partition("\n")
                self.assertTrue(first.startswith("arena-sim: "), first)
                self.assertIn(reason, first)
                self.assertIn("Usage: arena-sim", rest)

    def test_help_prints_the_usage_and_succeeds(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("Usage: arena-sim", result.stdout)
        for option in ("--scene", "--balls", "--radius", "--seconds", "--seed", "--engine", "--log", "--json"):
            self.assertIn(option, result.stdout)
        self.assertEqual(result.stderr, "")


class DemoLogTest(unittest.TestCase):
    def test_log_shows_each_bounce_of_the_first_ball_on_the_floor(self):
        result = run("--scene", "demo", "--seconds", "10", "--log", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        summary = json.loads(lines[-1])
        log = lines[:-1]
        # Falls from y = 384 under 100 px/s^2 onto the bottom wall after about
        # 2 s, climbs back and comes down again: two bounces in 10 s.
        self.assertEqual(len(log), 2, log)
        for line in log:
            match = CONTACT_LINE.match(line)
            self.assertIsNotNone(match, line)
            self.assertEqual(match.group(1), "1")
            self.assertEqual(match.group(2), "(4,3) ")  # first ball and the bottom wall
        self.assertEqual(summary["contacts"], 2)
        self.assertEqual(summary["escapes"], 0)

    def test_without_log_the_contacts_are_counted_but_not_printed(self):
        result = run("--scene", "demo", "--seconds", "10")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("collisions at time", result.stdout)
        self.assertRegex(result.stdout, r"(?m)^contacts: +2$")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SIM = sys.argv[1]
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=1)
