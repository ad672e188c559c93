#!/usr/bin/env python3
"""End-to-end checks of the arena-sim program: run it, read what it prints.

Usage: sim_test.py PATH/TO/arena-sim [unittest arguments...]
       sim_test.py PATH/TO/arena-sim --print-pinned   (the pinned logs' checksums, to paste below)
"""
import csv
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tempfile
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


def run(*args, timeout=120):
    return subprocess.run([SIM, *args], capture_output=True, text=True, timeout=timeout)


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
        (["--scene", "gas", "--radius", "5", "--balls", "2410"], "1 to 2409"),
        (["--engine", "warp"], "unknown engine"),
        (["--series"], "needs a value"),
        (["--series", "/nonexistent-folder/series.csv"], "cannot open the series file"),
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
        for option in ("--scene", "--balls", "--radius", "--seconds", "--seed", "--engine", "--log", "--json",
                       "--series"):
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


class SeriesTest(unittest.TestCase):
    COLUMNS = ["time", "energy", "drift", "mean_speed", "ks_distance", "contacts"]

    def series_run(self, *args):
        """The JSON summary of the run with --series, and the series file's text."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "series.csv")
            summary, result = json_summary(self, *args, "--series", path)
            self.assertEqual(result.stderr, "")
            with open(path, newline="") as f:
                return summary, f.read()

    def rows(self, text):
        self.assertTrue(text.endswith("\n"), "the last line is complete")
        lines = text.splitlines()
        self.assertEqual(lines[0], ",".join(self.COLUMNS))
        rows = list(csv.DictReader(io.StringIO(text)))
        for row in rows:
            self.assertEqual(list(row), self.COLUMNS)
            self.assertNotIn(None, row.values(), row)
        return [{key: (int(value) if key == "contacts" else float(value)) for key, value in row.items()}
                for row in rows]

    def test_a_line_each_simulated_second_and_one_at_the_end_that_matches_the_summary(self):
        summary, text = self.series_run("--scene", "gas", "--balls", "50", "--seconds", "5.5")
        rows = self.rows(text)
        self.assertEqual([row["time"] for row in rows], [0, 1, 2, 3, 4, 5, 5.5])
        first, last = rows[0], rows[-1]
        self.assertEqual(first["energy"], summary["energy_start"])
        self.assertEqual(first["drift"], 0)
        self.assertEqual(first["contacts"], 0)
        self.assertEqual(last["energy"], summary["energy_end"])
        self.assertEqual(last["drift"], summary["energy_drift"])
        # Each line counts the contacts since the one before.
        self.assertEqual(sum(row["contacts"] for row in rows), summary["contacts"])
        self.assertTrue(all(row["contacts"] > 0 for row in rows[1:]), rows)
        for row in rows:
            self.assertGreater(row["mean_speed"], 0)
            self.assertGreater(row["ks_distance"], 0)
            self.assertLess(row["ks_distance"], 1)
            # The worst drift after any step bounds the drift of every line.
            self.assertLessEqual(abs(row["drift"]), abs(summary["worst_energy_drift"]))

    def test_whole_seconds_end_once_and_clicked_balls_join_the_reference(self):
        # Clicked balls bring energy: the drift is taken from the same
        # reference as the summary's, not from the starting energy alone.
        summary, text = self.series_run("--scene", "clicks", "--balls", "12", "--seconds", "3")
        rows = self.rows(text)
        self.assertEqual([row["time"] for row in rows], [0, 1, 2, 3])
        self.assertEqual(rows[-1]["energy"], summary["energy_end"])
        self.assertEqual(rows[-1]["drift"], summary["energy_drift"])
        self.assertEqual(sum(row["contacts"] for row in rows), summary["contacts"])
        self.assertNotEqual(rows[-1]["energy"], rows[0]["energy"])

    def test_the_run_its_contact_log_and_summary_are_the_same_with_a_series(self):
        args = ("--scene", "gas", "--balls", "100", "--seconds", "3", "--log")
        plain = run(*args)
        with tempfile.TemporaryDirectory() as folder:
            followed = run(*args, "--series", os.path.join(folder, "series.csv"))
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertEqual(followed.returncode, 0, followed.stderr)
        drop_timing = lambda text: [line for line in text.splitlines() if not TIMING_LINE.match(line.encode())]
        self.assertIn("collisions at time", plain.stdout)
        self.assertEqual(drop_timing(followed.stdout), drop_timing(plain.stdout))

    def test_a_file_that_cannot_be_opened_stops_the_run_before_its_first_step(self):
        with tempfile.TemporaryDirectory() as folder:
            # A folder in place of a file; the demo scene logs its first contact after 2 s.
            result = run("--scene", "demo", "--log", "--series", folder)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "", "no contact line, no summary")
        first, _, rest = result.stderr.partition("\n")
        self.assertEqual(first, f"arena-sim: cannot open the series file '{folder}' for writing: Is a directory")
        self.assertIn("Usage: arena-sim", rest)


# The contact logs of three long runs, pinned by the SHA-256 of arena-sim's
# standard output with --log (every contact line, every message of the
# response, then the text summary) less its two timing lines. Both engines
# share the time of contact and the solvers, so the differential tests
# cannot see a change there that moves a contact; these can.
#
# The root solvers take their powers, arctangent, sine and cosine from
# src/polynomial/ExtMath, built on exactly rounded operations alone, so one
# set of checksums holds on every x86-64 processor for the same build.
PINNED_ARGS = {
    "demo": ("--scene", "demo", "--seconds", "600"),
    "gas": ("--scene", "gas", "--balls", "200", "--seconds", "60"),
    # All 30 clicks are made in the first 3 seconds.
    "clicks": ("--scene", "clicks", "--balls", "30", "--seconds", "60"),
}
PINNED_LOGS = {
    "demo": "97619c3bf8d70ea218bb4ef37d4cf04b6efb77e5b141104346f9ea3460db9757",
    "gas": "cdb1c5cdbdc104c33c78b4dfedf1e4bcb33d7ce0e8110c4f9ec7e2f38a86946f",
    "clicks": "cce5189fa1356f6daf52022654f1f238298170850af1a3f9b69cf77c9060bcbe",
}

TIMING_LINE = re.compile(rb"^(wall seconds|steps per second):")


def pinned_log_digest(test, args, engine):
    """SHA-256 of the run's standard output, timing lines left out, and its contact count."""
    result = subprocess.run([SIM, *args, "--engine", engine, "--log"], capture_output=True, timeout=900)
    if test is not None:
        test.assertEqual(result.returncode, 0, result.stderr)
    lines = result.stdout.splitlines(keepends=True)
    kept = b"".join(line for line in lines if not TIMING_LINE.match(line))
    contacts = sum(1 for line in lines if b" collisions at time " in line)
    return hashlib.sha256(kept).hexdigest(), contacts


class PinnedLogTest(unittest.TestCase):
    def check(self, scene):
        args = PINNED_ARGS[scene]
        for engine in ("fast", "literal"):
            with self.subTest(engine=engine):
                digest, contacts = pinned_log_digest(self, args, engine)
                self.assertGreater(contacts, 0)
                self.assertEqual(
                    digest, PINNED_LOGS[scene],
                    f"the contact log of arena-sim {' '.join(args)} --engine {engine} --log is not the pinned "
                    f"one (SHA-256 of its output less the timing lines): a change in the time of contact, the "
                    f"solvers or the response moved a contact. If the change is meant, check the new log by "
                    f"hand, then take the new checksums from: "
                    f"python3 tests/sim_test.py PATH/TO/arena-sim --print-pinned")

    def test_demo_scene_for_ten_minutes(self):
        self.check("demo")

    def test_gas_of_200_for_a_minute(self):
        self.check("gas")

    def test_thirty_clicks_for_a_minute(self):
        self.check("clicks")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SIM = sys.argv[1]
    if sys.argv[2:] == ["--print-pinned"]:
        for scene, args in PINNED_ARGS.items():
            digest, contacts = pinned_log_digest(None, args, "fast")
            print(f"{scene}: {' '.join(args)}: {contacts} contact lines, SHA-256 {digest}")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=1)
