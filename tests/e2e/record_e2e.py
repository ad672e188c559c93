#!/usr/bin/env python3
"""End-to-end tests of records: arena-demo --record in a real X server
(Xvfb), its record replayed by arena-sim --replay and by arena-demo --replay,
and bad records refused by both programs.

Usage: record_e2e.py --demo EXE --sim EXE --font-dir DIR --out DIR CASE
CASE: record-replay | killed-record | bad-records
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_e2e import XDOTOOL, Demo, Xvfb, check, find_window, log, run, run_case  # noqa: E402

CONTACT = re.compile(r"^\d+ collisions at time \S+ betweem (\(\d+,\d+\) )+$")


def key(env, window, *keys):
    run([XDOTOOL, "key", "--window", window, *keys], env=env)


def click(env, window, x, y, button):
    run([XDOTOOL, "mousemove", "--window", window, str(x), str(y), "click", str(button)], env=env)


def record_lines(path):
    with open(path) as lines:
        return [json.loads(line) for line in lines]


def sim_replay(args, record):
    """arena-sim's contact lines for a record, and its summary."""
    done = subprocess.run([args.sim, "--replay", record, "--log", "--json"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    check(done.returncode == 0, "arena-sim --replay exited %d: %s" % (done.returncode, done.stderr.decode()))
    out = done.stdout.decode()
    body, _, summary = out[:-1].rpartition("\n")
    return (body + "\n" if body else ""), json.loads(summary)


def demo_log(demo):
    """The demo's standard output as arena-sim writes a log: a line the engine
    left open is closed before the summary."""
    out = demo.output()
    return out + "\n" if out and not out.endswith("\n") else out


def wait_for_exit(demo, what):
    status = demo.wait(15)
    check(status is not None, "still running 15 s after %s" % what)
    check(status == 0, "exit status %s after %s; %s" % (status, what, demo.describe()))


def case_record_replay(args):
    """Records a run of the clicks scene with clicks of both buttons, R, a
    pause with single steps and a click in it, and a resume; arena-sim's
    replay must write the window's contact lines byte for byte, and so must
    the demo's own replay, the user's clicks and keys during it ignored."""
    record = os.path.join(args.out, "run.jsonl")
    with Xvfb(args.out, "record-replay") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env, ["--scene", "clicks", "--balls", "6", "--record", record])
        try:
            window = find_window(env)
            time.sleep(1.0)
            click(env, window, 212, 384, 1)
            time.sleep(0.7)
            click(env, window, 812, 300, 3)  # X's button 3 is the right button, Allegro's 2
            time.sleep(0.7)
            key(env, window, "r")
            time.sleep(0.5)
            key(env, window, "p")
            time.sleep(0.5)
            for _ in range(3):
                key(env, window, "n")
                time.sleep(0.3)
            click(env, window, 600, 150, 1)
            time.sleep(0.3)
            key(env, window, "n")
            key(env, window, "p")
            time.sleep(4.0)
            key(env, window, "Escape")
            wait_for_exit(demo, "Escape")
        finally:
            demo.stop()
    window_log = demo_log(demo)

    lines = record_lines(record)
    header, inputs, end = lines[0], lines[1:-1], lines[-1]
    check(header == {"record": "arena-demo", "version": 1, "scene": "clicks", "balls": 6, "seed": 12345,
                     "engine": "fast", "stats": False}, "header %r" % header)
    check(end["event"] == "end", "no end line: %r" % end)
    events = [(i["event"], i.get("button"), i.get("key")) for i in inputs]
    check(events == [("click", "left", None), ("click", "right", None), ("key", None, "R"), ("key", None, "P"),
                     ("key", None, "N"), ("key", None, "N"), ("key", None, "N"), ("click", "left", None),
                     ("key", None, "N"), ("key", None, "P")], "recorded inputs %r" % events)
    paused = [i["step"] for i in inputs[3:]]
    p = paused[0]
    check(paused == [p, p, p + 1, p + 2, p + 3, p + 3, p + 4], "steps while paused %r" % paused)
    check((inputs[0]["x"], inputs[0]["y"], inputs[1]["x"], inputs[1]["y"]) == (212, 384, 812, 300),
          "pointer positions %r" % inputs[:2])
    log("record: %d inputs, paused at step %d, ended at step %d" % (len(inputs), p, end["step"]))

    contacts = [line for line in window_log.splitlines() if CONTACT.match(line)]
    check(len(contacts) >= 20, "only %d contact lines in the window's run" % len(contacts))
    sim_log, summary = sim_replay(args, record)
    check(summary["steps"] == end["step"], "arena-sim took %d steps, the record %d" % (summary["steps"], end["step"]))
    check(sim_log == window_log, "arena-sim's replay differs from the window's output (%d and %d bytes)"
          % (len(sim_log), len(window_log)))
    log("arena-sim --replay: %d steps, %d contact lines, %d bytes: identical to the window's"
        % (summary["steps"], len(contacts), len(window_log)))

    with Xvfb(args.out, "replay") as xvfb:
        env = xvfb.env()
        replay = Demo(args.demo, args.font_dir, env, ["--replay", record])
        try:
            window = find_window(env)
            time.sleep(0.5)
            # Held while the replay runs: a ball would change every contact after it.
            click(env, window, 100, 100, 1)
            key(env, window, "p", "n", "r")
            deadline = time.monotonic() + 60
            while "replay ended" not in "".join(replay.err) and time.monotonic() < deadline:
                time.sleep(0.2)
            check("replay ended at step %d;" % end["step"] in "".join(replay.err),
                  "no end of the replay within 60 s; %s" % replay.describe())
            time.sleep(0.5)  # paused now: nothing more may come
            key(env, window, "Escape")
            wait_for_exit(replay, "Escape")
        finally:
            replay.stop()
    check(demo_log(replay) == window_log, "arena-demo --replay wrote %d bytes, the recorded run %d"
          % (len(demo_log(replay)), len(window_log)))
    log("arena-demo --replay: the same %d contact lines, byte for byte, then paused" % len(contacts))


def case_killed_record(args):
    """A run killed mid-way keeps every line it recorded, whole, and the
    record replays up to its last input."""
    record = os.path.join(args.out, "killed.jsonl")
    with Xvfb(args.out, "killed-record") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env, ["--record", record])
        try:
            window = find_window(env)
            time.sleep(0.5)
            click(env, window, 300, 200, 1)
            key(env, window, "r", "v")
            time.sleep(0.5)
            os.killpg(demo.proc.pid, signal.SIGKILL)
        finally:
            demo.stop()
    with open(record) as text:
        content = text.read()
    check(content.endswith("\n"), "the record ends in a cut line: %r" % content[-80:])
    lines = record_lines(record)
    check([line.get("event") for line in lines[1:]] == ["click", "key", "key"], "record %r" % lines)
    _, summary = sim_replay(args, record)
    check(summary["steps"] == lines[-1]["step"] and summary["balls"] == 2, "replay summary %r" % summary)
    log("killed: the record keeps its %d inputs; arena-sim replays %d steps" % (len(lines) - 1, summary["steps"]))


HEAD = '{"record":"arena-demo","version":1,"scene":"demo","seed":12345,"engine":"fast","stats":false}\n'
BAD_RECORDS = [
    ("missing", None, "cannot open: No such file or directory"),
    ("empty", "", "empty: no header line"),
    ("truncated", HEAD + '{"step":30,"event":"click","button":"left","x":2', "line 2: cut short"),
    ("does not parse", HEAD + '{"step":30,"event":"click",,}\n', "line 2: does not parse as JSON"),
    ("unknown version", HEAD.replace('"version":1', '"version":7'), "line 1: record version 7 is not known"),
    ("pointer out of range", HEAD + '{"step":30,"event":"click","button":"left","x":5,"y":99999}\n',
     "line 2: 'y' must be from -32768 to 32767"),
    ("unknown event", HEAD + '{"step":30,"event":"scroll"}\n', "line 2: unknown event \"scroll\""),
    ("steps going back", HEAD + '{"step":30,"event":"key","key":"R"}\n{"step":29,"event":"end"}\n',
     "line 3: step 29 goes back"),
    ("N while running", HEAD + '{"step":30,"event":"key","key":"N"}\n', "line 2: N while the run is not paused"),
]


def case_bad_records(args):
    """Each program, with no display: exit status 2, one line on standard
    error naming the file and the fault, nothing on standard output, no step.
    A valid record closes the table, so that the table cannot pass for a
    program that refuses every record."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    good = HEAD + '{"step":30,"event":"click","button":"right","x":900,"y":384}\n{"step":200,"event":"end"}\n'
    for name, text, reason in BAD_RECORDS + [("valid", good, None)]:
        path = os.path.join(args.out, "bad-%s.jsonl" % name.replace(" ", "-"))
        if os.path.exists(path):
            os.remove(path)
        if text is not None:
            with open(path, "w") as out:
                out.write(text)
        for program, exe in (("arena-sim", args.sim), ("arena-demo", args.demo)):
            done = subprocess.run([exe, "--replay", path], cwd=args.font_dir, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            err = done.stderr.decode(errors="replace")
            if reason is None:
                # arena-sim runs it; the demo gets past it, as far as the missing display.
                passed = done.returncode == 0 if program == "arena-sim" else done.returncode not in (0, 2)
                check(passed, "%s, %s: exit status %d; %r" % (name, program, done.returncode, err))
                continue
            check(done.returncode == 2, "%s, %s: exit status %d; %r" % (name, program, done.returncode, err))
            check(done.stdout == b"", "%s, %s: wrote %r" % (name, program, done.stdout[:200]))
            check(err.count("\n") == 1 and err.startswith("%s: %s: " % (program, path)) and reason in err,
                  "%s, %s: standard error %r" % (name, program, err))
    log("bad records: %d kinds, each refused by both programs with status 2 and one line" % len(BAD_RECORDS))

    done = subprocess.run([args.demo, "--record", "/nonexistent/run.jsonl"], cwd=args.font_dir, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    err = done.stderr.decode()
    check(done.returncode == 2 and err == "arena-demo: /nonexistent/run.jsonl: cannot write the record: "
          "No such file or directory\n", "--record to a missing folder: %d, %r" % (done.returncode, err))
    log("--record to a missing folder: status 2, one line, no window")


CASES = {
    "record-replay": case_record_replay,
    "killed-record": case_killed_record,
    "bad-records": case_bad_records,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--font-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    return run_case(CASES, parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
