#!/usr/bin/env python3
"""End-to-end tests of arena-demo: the real program in a real X server (Xvfb).

Each case starts its own Xvfb on a display number the server picks itself
(-displayfd), so cases can run side by side, and stops it at the end. Every
external command runs under `timeout`. Pictures are checked pixel by pixel at
places computed from the arena's geometry and the balls' equations of motion,
not against stored images.

Usage: demo_e2e.py --demo EXE --font-dir DIR --close-helper EXE --out DIR
                   [--positions-helper EXE] [--flip-counter LIB] [--repo DIR] CASE
CASE: interaction | window-close | click-pile | no-font | no-display
      | demo-script | gas-pause-step | bad-arguments | frame-rate | physics-panel | inspect
"""

import argparse
import math
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Explicit paths: a `convert` earlier on PATH may be something else.
XVFB = "/usr/bin/Xvfb"
XDOTOOL = "/usr/bin/xdotool"
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
STDBUF = "/usr/bin/stdbuf"
TIMEOUT = "/usr/bin/timeout"

WIDTH, HEIGHT = 1024, 768
CENTRE = (512, 384)

# The arena's walls: centre and radius; each arc passes through two corners.
SIDE_R = math.hypot(1536, 384)
TOP_R = math.hypot(512, 1152)
WALLS = {
    "left": ((-1536.0, 384.0), SIDE_R),
    "right": ((2560.0, 384.0), SIDE_R),
    "top": ((512.0, -1152.0), TOP_R),
    "bottom": ((512.0, 1920.0), TOP_R),
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(message, flush=True)


def run_case(cases, args):
    """Runs the case args.case names: status 0, or 1 with the failure printed."""
    if args.out:
        os.makedirs(args.out, exist_ok=True)
    try:
        return cases[args.case](args) or 0
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        return 1


# ---------------------------------------------------------------- pictures

def _mask_table(test):
    return bytes(1 if test(v) else 0 for v in range(256))


HIGH = _mask_table(lambda v: v >= 200)
LOW = _mask_table(lambda v: v <= 80)
DRAWN = _mask_table(lambda v: v > 40)


class Picture:
    """A 1024 x 768 RGB screenshot."""

    def __init__(self, raw):
        check(len(raw) == WIDTH * HEIGHT * 3, "screenshot of %d bytes, not 1024x768 RGB" % len(raw))
        self.raw = raw

    def rgb(self, x, y):
        if not (0 <= x < WIDTH and 0 <= y < HEIGHT):
            return (0, 0, 0)
        i = (y * WIDTH + x) * 3
        return self.raw[i], self.raw[i + 1], self.raw[i + 2]

    def is_colour(self, x, y, name):
        return COLOURS[name](*self.rgb(int(round(x)), int(round(y))))

    def near(self, x, y, name, reach=2):
        """True when a pixel of the colour lies within `reach` of (x, y)."""
        cx, cy = int(round(x)), int(round(y))
        return any(COLOURS[name](*self.rgb(cx + dx, cy + dy))
                   for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1))

    def count_green(self):
        r, g, b = self.raw[0::3], self.raw[1::3], self.raw[2::3]
        bits = (int.from_bytes(g.translate(HIGH), "big") & int.from_bytes(r.translate(LOW), "big")
                & int.from_bytes(b.translate(LOW), "big"))
        return bin(bits).count("1")

    def pixels(self, name, x0, y0, x1, y1):
        """Pixels of the colour in the box [x0, x1) x [y0, y1)."""
        test = COLOURS[name]
        return [(x, y) for y in range(max(y0, 0), min(y1, HEIGHT))
                for x in range(max(x0, 0), min(x1, WIDTH)) if test(*self.rgb(x, y))]


COLOURS = {
    "white": lambda r, g, b: r >= 200 and g >= 200 and b >= 200,
    "green": lambda r, g, b: g >= 200 and r <= 80 and b <= 80,
    "magenta": lambda r, g, b: r >= 200 and b >= 200 and g <= 80,
    "cyan": lambda r, g, b: g >= 200 and b >= 200 and r <= 80,
    "red": lambda r, g, b: r >= 200 and g <= 80 and b <= 80,
}


def run(args, env=None, input_bytes=None, seconds=20):
    """Runs a helper under `timeout`; returns its standard output as bytes."""
    done = subprocess.run([TIMEOUT, "-k", "5", str(seconds)] + args, env=env, input=input_bytes,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(done.returncode == 0, "%s exited %d: %s" % (" ".join(args), done.returncode,
                                                      done.stderr.decode(errors="replace").strip()))
    return done.stdout


def save_png(picture, path):
    run([CONVERT, "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", path],
        input_bytes=picture.raw)


# ---------------------------------------------------------------- digits

def _normalise(mask_pixels, cols=8, rows=12):
    """Fraction of set pixels in each cell of a grid laid over the bounding box."""
    xs = [p[0] for p in mask_pixels]
    ys = [p[1] for p in mask_pixels]
    x0, x1, y0, y1 = min(xs), max(xs) + 1, min(ys), max(ys) + 1
    cells = [0.0] * (cols * rows)
    for x, y in mask_pixels:
        c = min(cols - 1, (x - x0) * cols // (x1 - x0))
        r = min(rows - 1, (y - y0) * rows // (y1 - y0))
        cells[r * cols + c] += 1
    sizes = [0.0] * (cols * rows)
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = min(cols - 1, (x - x0) * cols // (x1 - x0))
            r = min(rows - 1, (y - y0) * rows // (y1 - y0))
            sizes[r * cols + c] += 1
    return [n / s if s else 0.0 for n, s in zip(cells, sizes)]


class DigitReader:
    """Tells which digit a white label shows, by the nearest of ten templates
    rendered from the demo's own font file with ImageMagick."""

    def __init__(self, font):
        self.templates = {}
        for digit in "0123456789":
            pgm = run([CONVERT, "-background", "black", "-fill", "white", "-font", font,
                       "-pointsize", "30", "label:" + digit, "-depth", "8", "pgm:-"])
            header = pgm.split(maxsplit=4)
            check(header[0] == b"P5", "ImageMagick gave no PGM for the digit templates")
            w, h = int(header[1]), int(header[2])
            data = header[4][-w * h:]
            pixels = [(i % w, i // w) for i, v in enumerate(data) if v >= 128]
            self.templates[digit] = _normalise(pixels)

    def read(self, picture, x, y, colour="white", left=26, right=26):
        """The digit whose template best matches the pixels of the colour
        around (x, y): up to `left` and `right` pixels aside, 24 up and down."""
        x, y = int(round(x)), int(round(y))
        pixels = picture.pixels(colour, x - left, y - 24, x + right + 1, y + 25)
        check(len(pixels) >= 25, "no %s label around (%d, %d)" % (colour, x, y))
        if colour == "white":  # a label: centred on the ball's centre
            xs = [p[0] for p in pixels]
            check(abs((min(xs) + max(xs)) / 2 - x) <= 3,
                  "label at (%d, %d) spans x = %d..%d: not centred" % (x, y, min(xs), max(xs)))
        shape = _normalise(pixels)
        scores = sorted((sum(abs(a - b) for a, b in zip(shape, t)), d)
                        for d, t in self.templates.items())
        return scores[0][1]


# ---------------------------------------------------------------- processes

class Xvfb:
    def __init__(self, out_dir, name):
        self.log_path = os.path.join(out_dir, name + "-xvfb.log")

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([XVFB, "-displayfd", str(write_end), "-screen", "0",
                                      "%dx%dx24" % (WIDTH, HEIGHT), "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            if not ready:
                self.__exit__(None, None, None)
                raise Failure("Xvfb did not start within 20 s (see %s)" % self.log_path)
            chunk = os.read(read_end, 16)
            if not chunk:
                self.__exit__(None, None, None)
                raise Failure("Xvfb ended at start (see %s)" % self.log_path)
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        return self

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Demo:
    """arena-demo with its standard output read line by line through stdbuf."""

    LIMIT = 120  # seconds; no case needs more

    def __init__(self, exe, cwd, env, options=(), preload=None):
        if preload:
            env = dict(env, LD_PRELOAD=preload)
        self.proc = subprocess.Popen([TIMEOUT, "-k", "5", str(self.LIMIT), STDBUF, "-oL", exe, *options],
                                     cwd=cwd, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
        self.started = time.monotonic()
        self.out = []
        self.err = []
        self.readers = [threading.Thread(target=self._drain, args=(self.proc.stdout, self.out)),
                        threading.Thread(target=self._drain, args=(self.proc.stderr, self.err))]
        for reader in self.readers:
            reader.start()

    @staticmethod
    def _drain(stream, lines):
        for line in iter(stream.readline, b""):
            lines.append(line.decode(errors="replace"))

    def wait(self, seconds):
        """Exit status, or None if it is still running after `seconds`."""
        try:
            status = self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None
        for reader in self.readers:
            reader.join(10)
        return status

    def stop(self):
        # The whole group: killing `timeout` alone would leave the demo running.
        # Once `timeout` has been reaped, its child has ended too.
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        for reader in self.readers:
            reader.join(10)

    def output(self):
        return "".join(self.out)

    def describe(self):
        return "stdout %r, stderr %r" % (self.output()[-400:], "".join(self.err)[-400:])


def find_window(env):
    ids = run([XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^arena-demo$"],
              env=env, seconds=30).split()
    check(len(ids) == 1, "expected one arena-demo window, found %r" % ids)
    return ids[0].decode()


def screenshot(env):
    return Picture(run([IMPORT, "-window", "root", "-depth", "8", "rgb:-"], env=env))


def poll(env, describe, test, seconds, out_dir):
    """Screenshots until test(picture) gives a true value; returns both. On
    failure the last screenshot is kept as failed-poll.png."""
    deadline = time.monotonic() + seconds
    while True:
        picture = screenshot(env)
        found = test(picture)
        if found:
            return picture, found
        if time.monotonic() > deadline:
            save_png(picture, os.path.join(out_dir, "failed-poll.png"))
            raise Failure("no screenshot within %d s showed %s (last one: failed-poll.png)"
                          % (seconds, describe))
        time.sleep(0.05)


# ---------------------------------------------------------------- the scene

def check_walls(picture):
    """Every wall is a white arc through two corners of the screen."""
    for name, ((cx, cy), r) in WALLS.items():
        side = name in ("left", "right")
        # Clear of the first ball's column and of the counter.
        for s in ((60, 200, 330, 440, 570, 700) if side else (60, 200, 330, 700, 830, 960)):
            if side:
                y = s
                x = cx + math.copysign(math.sqrt(r * r - (y - cy) ** 2), CENTRE[0] - cx)
            else:
                x = s
                y = cy + math.copysign(math.sqrt(r * r - (x - cx) ** 2), CENTRE[1] - cy)
            check(picture.near(x, y, "white"), "no white %s wall at (%.1f, %.1f)" % (name, x, y))
    # Half way between a wall and the screen's edge there is nothing.
    check(not picture.near(20, 384, "white", 1), "white left of the left wall")
    check(not picture.near(512, 80, "white", 1), "white between the counter and the top wall")


def find_first_ball(picture):
    """Centre y of the first ball (x = 507, r = 60), from the green run its
    outline leaves in the column of its leftmost point; None if not there."""
    ys = [y for y in range(300, HEIGHT) if picture.is_colour(447, y, "green")]
    if not ys:
        return None
    runs, start = [], ys[0]
    for a, b in zip(ys, ys[1:] + [None]):
        if b != a + 1:
            runs.append((start, a))
            start = b
    start, end = max(runs, key=lambda run_: run_[1] - run_[0])
    if end - start < 10:
        return None
    y = (start + end) / 2
    on_outline = (picture.near(567, y, "green", 1) and picture.near(507, y - 60, "green", 1)
                  and not picture.near(441, y, "green", 1) and not picture.near(573, y, "green", 1))
    return y if on_outline else None


def first_ball_falling_low(picture):
    """The first ball's centre, once it is at least 100 px below the screen
    centre and still falling (no green velocity arrow above it)."""
    y = find_first_ball(picture)
    if y is None or y < 484:
        return None
    rising = any(picture.is_colour(x, int(y) - 75, "green") for x in (506, 507, 508))
    return None if rising else y


def launched_ball(vx, radius):
    """Finder for a ball launched from the centre with velocity (vx, 0) and
    acceleration (0, -100), before it meets anything: it returns the time since
    launch at which the picture matches (green outline and velocity arrow,
    magenta acceleration arrow), or None."""

    def at(t):
        x, y = CENTRE[0] + vx * t, CENTRE[1] - 50.0 * t * t
        vy = -100.0 * t
        return x, y, vy

    def find(picture):
        best = None
        for k in range(0, 100):
            t = k / 60.0
            x, y, vy = at(t)
            hits = [picture.near(x, y - 75, "magenta", 2),  # shaft of the acceleration arrow
                    picture.near(x + vx / 2, y + vy / 2, "green", 2)]  # middle of the velocity arrow
            if radius > 20:  # the outline shows where the label does not cover it
                hits.append(picture.near(x - math.copysign(radius, vx), y, "green", 1))
                hits.append(picture.near(x, y + radius, "green", 1))
            if all(hits):
                best = (t, x, y)
                break
        return best

    return find


# ---------------------------------------------------------------- scenes

class SceneSteps:
    """Where every ball of an arena-sim scene is after each step, computed by
    the scene_positions helper from the same scene code the demo runs."""

    def __init__(self, helper, out_dir, options, steps):
        path = os.path.join(out_dir, "scene-positions.txt")
        run([helper, path, *options, "--seconds", "%.4f" % (steps / 60.0)], seconds=60)
        with open(path) as lines:
            self.steps = [list(zip(*[iter(map(float, line.split()))] * 2)) for line in lines]


RING_DIRECTIONS = [(math.cos(2 * math.pi * k / 24), math.sin(2 * math.pi * k / 24)) for k in range(24)]


class OutlineMasks:
    """The green pixels of a picture, and the ones where anything at all was drawn."""

    def __init__(self, picture):
        r, g, b = picture.raw[0::3], picture.raw[1::3], picture.raw[2::3]
        self.green = bytes(x & y & z for x, y, z in zip(g.translate(HIGH), r.translate(LOW), b.translate(LOW)))
        self.drawn = bytes(x | y | z for x, y, z in zip(r.translate(DRAWN), g.translate(DRAWN), b.translate(DRAWN)))

    def outline(self, x, y, radius):
        """(green, empty): of 24 directions from (x, y), those in which a
        green pixel lies within a pixel of the outline, and those in which
        nothing at all is drawn there. Labels and arrows drawn later cover
        part of every outline, but they never leave it black."""
        green = empty = 0
        for c, s in RING_DIRECTIONS:
            anything = False
            for r in (radius - 1, radius, radius + 1):
                # Pixel (i, j) covers [i, i + 1) x [j, j + 1).
                px, py = math.floor(x + r * c), math.floor(y + r * s)
                if not (0 <= px < WIDTH and 0 <= py < HEIGHT):
                    continue
                i = py * WIDTH + px
                if self.green[i]:
                    green += 1
                    break
                anything = anything or self.drawn[i]
            else:
                empty += 0 if anything else 1
        return green, empty

    def shows(self, balls, radius):
        """Whether every ball's outline is there: seen in at least 4 of 24
        directions and missing in none."""
        for x, y in balls:
            green, empty = self.outline(x, y, radius)
            if green < 4 or empty > 0:
                return False
        return True


def shown_steps(picture, scene, radius):
    """The steps of the scene whose balls the picture shows, every one."""
    masks = OutlineMasks(picture)
    return [k for k, balls in enumerate(scene.steps) if masks.shows(balls, radius)]


def yellow_pixels(picture, y0, y1):
    """Yellow pixels in rows y0 to y1 - 1, every second column."""
    return sum(1 for y in range(y0, y1) for x in range(0, WIDTH, 2)
               if (lambda r, g, b: r >= 200 and g >= 200 and b <= 80)(*picture.rgb(x, y)))


# ---------------------------------------------------------------- cases

def case_interaction(args):
    with Xvfb(args.out, "interaction") as xvfb:
        env = xvfb.env()
        digits = DigitReader(os.path.join(args.font_dir, "Verdana.ttf"))
        demo = Demo(args.demo, args.font_dir, env)
        try:
            window = find_window(env)

            # The start: walls, the first ball near (507, 384) with its label, the counter.
            # The window may show nothing yet for a moment: wait for a drawn frame.
            first, _ = poll(env, "the first frame", lambda p: find_first_ball(p) is not None, 20, args.out)
            elapsed = time.monotonic() - demo.started
            save_png(first, os.path.join(args.out, "first-frame.png"))
            check_walls(first)
            y = find_first_ball(first)
            check(y is not None, "no green outline of radius 60 centred on x = 507")
            highest = min(384 + 50 * elapsed * elapsed, 600) + 3  # free fall from rest, at most
            check(381 <= y <= highest, "first ball at y = %.1f, expected 384 to %.0f" % (y, highest))
            check(digits.read(first, 507, y) == "4", "the first ball's label is not 4")
            check(any(first.is_colour(x, int(y) + 85, "magenta") for x in (506, 507, 508)),
                  "no magenta acceleration arrow below the first ball")
            cyan = first.pixels("cyan", 0, 0, WIDTH, 120)
            check(len(cyan) > 200, "no cyan counter text at the top")
            xs, ys = [p[0] for p in cyan], [p[1] for p in cyan]
            check(abs((min(xs) + max(xs)) / 2 - 512) <= 6, "counter not centred on x = 512: %d..%d" % (min(xs), max(xs)))
            check(10 <= min(ys) <= 24 and max(ys) <= 60, "counter not at the top: rows %d..%d" % (min(ys), max(ys)))
            check(digits.read(first, max(xs), (min(ys) + max(ys)) / 2, "cyan", 24, 0) == "0",
                  "the counter does not end in 0")
            check(not first.pixels("red", 0, 0, WIDTH, HEIGHT), "red in the first frame: something overlaps")
            log("first frame: walls, ball 4 at y = %.1f after %.2f s, label 4, counter centred" % (y, elapsed))

            # Launch balls 5 and 6 from the centre while the first ball is far below it.
            poll(env, "the first ball falling 100 px below the centre", first_ball_falling_low, 30, args.out)
            run([XDOTOOL, "mousemove", "--window", window, "212", "384", "click", "1"], env=env)
            find5 = launched_ball(-300.0, 50)
            poll(env, "ball 5 clear of the centre", lambda p: (find5(p) or (0,))[0] >= 0.25, 20, args.out)
            run([XDOTOOL, "mousemove", "--window", window, "812", "384", "click", "3"], env=env)
            find6 = launched_ball(300.0, 10)
            balls, (t6, x6, y6) = poll(env, "ball 6 with its arrows", find6, 20, args.out)
            save_png(balls, os.path.join(args.out, "balls.png"))
            found5 = find5(balls)
            check(found5 is not None, "ball 5 lost after ball 6 was launched")
            _, x5, y5 = found5
            check(digits.read(balls, x5, y5) == "5", "ball 5 does not carry the label 5")
            check(digits.read(balls, x6, y6) == "6", "ball 6 does not carry the label 6")
            check(not balls.pixels("red", 0, 0, WIDTH, HEIGHT), "red: something overlaps")
            log("clicks: ball 5 (radius 50) at (%.0f, %.0f), ball 6 (radius 10) at (%.0f, %.0f)" % (x5, y5, x6, y6))

            # R: trails. Without clearing, the moving balls leave green behind them.
            clean = balls.count_green()
            run([XDOTOOL, "key", "--window", window, "r"], env=env)
            trails, _ = poll(env, "trails", lambda p: p.count_green() > 2 * clean + 3000, 15, args.out)
            save_png(trails, os.path.join(args.out, "trails.png"))
            run([XDOTOOL, "key", "--window", window, "r"], env=env)
            cleared, _ = poll(env, "the picture cleared again", lambda p: p.count_green() < clean + 3000, 15, args.out)
            log("R: %d green pixels, %d with trails, %d after R again"
                % (clean, trails.count_green(), cleared.count_green()))

            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(15)
            check(status is not None, "still running 15 s after Escape")
            check(status == 0, "exit status %d after Escape; %s" % (status, demo.describe()))
            contact = re.compile(r"^\d+ collisions at time \S+ betweem (\(\d+,\d+\) )+$")
            reports = [line for line in demo.out if contact.match(line.rstrip("\n"))]
            check(any("(4,3)" in line for line in reports),
                  "no contact report of the first ball and the bottom wall on stdout: %s" % demo.describe())
            log("Escape: exit status 0; %d contact lines on stdout" % len(reports))
        finally:
            demo.stop()


def demo_pid(demo):
    """The demo's own process: the child of `timeout` (stdbuf replaced itself by the demo)."""
    path = "/proc/%d/task/%d/children" % (demo.proc.pid, demo.proc.pid)
    with open(path) as children:
        pids = children.read().split()
    check(len(pids) == 1, "expected one child of timeout, found %r" % pids)
    return int(pids[0])


def peak_resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    raise Failure("no VmHWM in /proc/%d/status" % pid)


def balls_in_contacts(lines):
    """Entry numbers of the balls (4 and up) named in the contact lines."""
    found = set()
    for line in lines:
        for a, b in re.findall(r"\((\d+),(\d+)\)", line):
            found.update(k for k in (int(a), int(b)) if k >= 4)
    return found


def case_click_pile(args):
    """300 quick clicks at one point pile the balls up at the centre. Every
    ball accelerates upwards until it touches the top wall or a ball it does
    not overlap, so each one shows up in a contact line on stdout: that proves
    each click became a ball, and that the world kept moving."""
    clicks = 300
    with Xvfb(args.out, "click-pile") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env)
        try:
            window = find_window(env)
            poll(env, "the first frame", lambda p: find_first_ball(p) is not None, 20, args.out)
            started = time.monotonic()
            # 100 px above the centre: each ball leaves upwards at 100 px/s.
            run([XDOTOOL, "mousemove", "--window", window, "512", "284",
                 "click", "--repeat", str(clicks), "--delay", "5", "1"], env=env, seconds=60)
            clicked = time.monotonic()
            log("%d clicks sent in %.2f s" % (clicks, clicked - started))

            expected = set(range(5, 5 + clicks))
            deadline = clicked + 10
            seen = set()
            while time.monotonic() < deadline:
                seen = balls_in_contacts(list(demo.out))
                if expected <= seen:
                    break
                time.sleep(0.2)
            all_seen = time.monotonic()
            missing = sorted(expected - seen)
            check(not missing, "%d of %d clicked balls never touched anything within 10 s of the last click, "
                  "first %r; %s" % (len(missing), clicks, missing[:10], demo.describe()))
            check(max(seen) == 4 + clicks, "balls beyond the clicks: up to %d" % max(seen))
            log("every clicked ball (5 to %d) in a contact line %.2f s after the last click"
                % (4 + clicks, all_seen - clicked))

            time.sleep(2)  # a few more frames of the pile
            picture = screenshot(env)
            save_png(picture, os.path.join(args.out, "click-pile.png"))
            check(picture.pixels("red", 412, 0, 613, HEIGHT), "no red: the pile is not drawn as overlapping")
            peak = peak_resident_mb(demo_pid(demo))
            check(peak < 400, "peak resident memory %.0f MB, at most 400 allowed" % peak)
            log("peak resident memory %.1f MB" % peak)

            before = time.monotonic()
            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(2 - (time.monotonic() - before))
            ended = time.monotonic() - before
            check(status is not None, "still running 2 s after Escape")
            check(status == 0, "exit status %d after Escape; %s" % (status, demo.describe()))
            log("Escape: exit status 0 after %.2f s" % ended)
        finally:
            demo.stop()


def case_window_close(args):
    with Xvfb(args.out, "window-close") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env)
        try:
            window = find_window(env)
            poll(env, "the first frame", lambda p: find_first_ball(p) is not None, 20, args.out)
            run([args.close_helper, window], env=env)
            status = demo.wait(15)
            check(status is not None, "still running 15 s after the close request")
            check(status == 0, "exit status %d after the close request; %s" % (status, demo.describe()))
            log("window close request: exit status 0")
        finally:
            demo.stop()


def case_no_font(args):
    with Xvfb(args.out, "no-font") as xvfb, tempfile.TemporaryDirectory() as empty:
        demo = Demo(args.demo, empty, xvfb.env())
        status = demo.wait(30)
        demo.stop()
        check(status is not None, "still running 30 s after start without Verdana.ttf")
        check(status == 1, "exit status %s without Verdana.ttf; %s" % (status, demo.describe()))
        check(demo.output() == "Setup incomplete.\n", "output without Verdana.ttf: %r" % demo.output())
        log("no Verdana.ttf: 'Setup incomplete.', exit status 1")


def case_no_display(args):
    for display in (None, ":4093"):  # unset, and a display nobody serves
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        demo = Demo(args.demo, args.font_dir, env)
        status = demo.wait(30)
        demo.stop()
        check(status is not None and status != 124, "hangs with DISPLAY=%s" % display)
        check(status != 0, "exit status 0 with DISPLAY=%s" % display)
        log("DISPLAY=%s: exit status %d, output %r" % (display, status, demo.output()))


def case_demo_script(args):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    done = subprocess.run([TIMEOUT, "-k", "5", "60", os.path.join(args.repo, "scripts", "demo")],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    text = done.stdout.decode(errors="replace")
    check(done.returncode not in (0, 124), "scripts/demo without a display exited %d" % done.returncode)
    check(len(text.strip().splitlines()) == 1, "scripts/demo without a display said more than one line: %r" % text)
    check("display" in text and "xvfb-run" in text, "scripts/demo does not explain itself: %r" % text)
    log("scripts/demo without a display: exit %d, %r" % (done.returncode, text.strip()))


def case_gas_pause_step(args):
    """`--scene gas --balls 200 --stats`: the figures line from the start, S
    hides it; paused, the picture shows all 200 outlines where arena-sim's
    scene has them after one step k, and stays so; N moves it to k + 1, three
    more presses to k + 4; P lets it run on."""
    options = ["--scene", "gas", "--balls", "200"]
    with Xvfb(args.out, "gas-pause-step") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env, options + ["--stats"])
        try:
            window = find_window(env)
            band = (10 + 36, 10 + 36 + 40)  # under the counter, whose line is about 42 px high
            figures, _ = poll(env, "the figures line", lambda p: yellow_pixels(p, *band) > 150, 20, args.out)
            save_png(figures, os.path.join(args.out, "gas-figures.png"))
            run([XDOTOOL, "key", "--window", window, "s"], env=env)
            poll(env, "the figures line hidden", lambda p: yellow_pixels(p, *band) == 0, 15, args.out)
            log("--stats: figures line shown from the start; S hides it")

            time.sleep(1.0)
            run([XDOTOOL, "key", "--window", window, "p"], env=env)
            # A loaded machine may take a while to handle P and draw its frame:
            # the gas never looks the same twice while it runs, so two equal
            # screenshots a second apart show the paused picture.
            earlier = [None]

            def settled(picture):
                same = earlier[0] is not None and picture.raw == earlier[0].raw
                earlier[0] = picture
                if not same:
                    time.sleep(1.0)
                return same
            paused, _ = poll(env, "the picture paused", settled, 20, args.out)
            # One step per tick at most, and ticks come at 60 Hz: a bound on the steps so far.
            bound = int(60 * (time.monotonic() - demo.started)) + 10
            scene = SceneSteps(args.positions_helper, args.out, options, bound + 4)
            check(all(len(balls) == 200 for balls in scene.steps), "the scene does not hold 200 balls")

            def shown(picture, expected=None):
                """The one step the picture shows; `expected` if given."""
                steps = shown_steps(picture, scene, 10.0)
                if not steps or steps != [steps[0] if expected is None else expected]:
                    save_png(picture, os.path.join(args.out, "failed-step.png"))
                    raise Failure("the picture (failed-step.png) shows the 200 balls of the scene at steps %s, "
                                  "expected %s" % (steps, "one" if expected is None else expected))
                check(steps[0] < bound, "the picture shows step %d, the last one computed" % steps[0])
                return steps[0]

            save_png(paused, os.path.join(args.out, "gas-paused.png"))
            k0 = shown(paused)
            log("P: paused at step %d, all 200 outlines where arena-sim's scene has them" % k0)
            time.sleep(1.0)
            shown(screenshot(env), k0)
            log("a second later: still step %d" % k0)

            def reaches(expected):
                """Waits for the frame the presses asked for (a loaded machine
                may take a while to draw it), then checks that it holds."""
                def settled(picture):
                    steps = shown_steps(picture, scene, 10.0)
                    if steps and steps[0] > expected:
                        shown(picture, expected)  # went past: fails with the picture kept
                    return steps == [expected]
                poll(env, "the balls at step %d" % expected, settled, 10, args.out)
                time.sleep(0.5)
                shown(screenshot(env), expected)

            run([XDOTOOL, "key", "--window", window, "n"], env=env)
            reaches(k0 + 1)
            run([XDOTOOL, "key", "--window", window, "n", "n", "n"], env=env)
            reaches(k0 + 4)
            log("N: step %d, stays there; three presses more: step %d" % (k0 + 1, k0 + 4))

            run([XDOTOOL, "key", "--window", window, "p"], env=env)
            _, steps = poll(env, "the scene running again",
                            lambda p: [k for k in shown_steps(p, scene, 10.0) if k > k0 + 6], 15, args.out)
            log("P again: running, step %d" % steps[0])

            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(15)
            check(status == 0, "exit status %s after Escape; %s" % (status, demo.describe()))
        finally:
            demo.stop()


def case_bad_arguments(args):
    """Without any display: a bad command line must end with status 2 before
    a window is tried (which would fail here with 'Setup incomplete.' and 1)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    for options, reason in ((["--frobnicate"], "not expected"),
                            (["--scene", "plasma"], "unknown scene"),
                            (["--scene", "gas", "--balls", "668"], "1 to 667"),
                            (["--scene", "gas", "--radius", "0"], "--radius"),
                            (["--balls", "3"], "demo scene"),
                            (["--seconds", "5"], "not expected")):
        demo = Demo(args.demo, args.font_dir, env, options)
        status = demo.wait(30)
        demo.stop()
        first, _, rest = "".join(demo.err).partition("\n")
        check(status == 2, "%s: exit status %s; %s" % (options, status, demo.describe()))
        check(demo.output() == "", "%s: wrote %r on standard output" % (options, demo.output()))
        check(first.startswith("arena-demo: ") and reason in first, "%s: first line %r" % (options, first))
        check("Usage: arena-demo" in rest, "%s: no usage after the reason: %r" % (options, rest[:200]))
    demo = Demo(args.demo, args.font_dir, env, ["--help"])
    status = demo.wait(30)
    demo.stop()
    check(status == 0 and "Usage: arena-demo" in demo.output() and "--stats" in demo.output(),
          "--help: exit status %s; %s" % (status, demo.describe()))
    log("bad arguments: exit status 2, one reason and the usage, no window; --help: 0")


def frame_rate(flip_log, since, skip=30):
    """Frames per second shown after `since` (a CLOCK_MONOTONIC time in
    seconds), the first `skip` of them left out; with the frame count and
    the time they span."""
    with open(flip_log) as lines:
        times = [int(line) / 1e9 for line in lines if line.strip()]
    after = [t for t in times if t >= since]
    shown = after[skip:]
    if len(shown) < 2:
        # Too few to leave any out: the rate over all of them, if it can be had.
        if len(after) < 2:
            return None, len(after), 0.0
        span = after[-1] - after[0]
        return (len(after) - 1) / span, len(after), span
    span = shown[-1] - shown[0]
    return (len(shown) - 1) / span, len(shown), span


def case_frame_rate(args):
    """Reports, and does not judge, the frames per second the window shows:
    gas 1997 of radius 5, gas 493, and a pile of 300 balls of radius 10 from
    quick right clicks at one point. Frames are counted from outside the
    program, as calls of al_flip_display (the flip_counter library, loaded
    with LD_PRELOAD), the first 30 left out."""
    check(args.flip_counter, "--flip-counter is needed")
    seconds = 20
    results = []
    for name, options, clicks in (("gas 1997 of radius 5", ["--scene", "gas", "--balls", "1997", "--radius", "5"], 0),
                                  ("gas 493", ["--scene", "gas", "--balls", "493"], 0),
                                  ("300 right clicks at one point", [], 300)):
        with Xvfb(args.out, "frame-rate") as xvfb, tempfile.TemporaryDirectory() as folder:
            env = dict(xvfb.env(), ARENA_FLIP_LOG=os.path.join(folder, "flips.txt"))
            demo = Demo(args.demo, args.font_dir, env, options, preload=args.flip_counter)
            try:
                window = find_window(env)
                poll(env, "the first frame", lambda p: p.pixels("cyan", 0, 0, WIDTH, 120), 30, args.out)
                if clicks:
                    run([XDOTOOL, "mousemove", "--window", window, "512", "284",
                         "click", "--repeat", str(clicks), "--delay", "5", "3"], env=env, seconds=60)
                since = time.clock_gettime(time.CLOCK_MONOTONIC)
                time.sleep(seconds)
                fps, frames, span = frame_rate(os.path.join(folder, "flips.txt"), since)
                run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
                status = demo.wait(30)
                check(status == 0, "%s: exit status %s; %s" % (name, status, demo.describe()))
            finally:
                demo.stop()
        if fps is None:
            results.append("%s: %d frames in %d s" % (name, frames, seconds))
        elif frames < 32:
            results.append("%s: %.2f frames per second (%d frames over %.1f s, none left out: too few)"
                           % (name, fps, frames, span))
        else:
            results.append("%s: %.1f frames per second (%d frames over %.1f s)" % (name, fps, frames, span))
        log(results[-1])
    with open(os.path.join(args.out, "frame-rate.txt"), "w") as report:
        report.write("\n".join(results) + "\n")


def case_physics_panel(args):
    """`--scene gas --balls 200`, paused: G shows the physics panel at once in
    the bottom-left corner, with the law's pink curve, and changes no pixel
    outside it (the world has not moved); G again gives back the paused
    picture to the pixel."""
    panel = (0, 360, 380, HEIGHT)  # x0, x1, y0, y1: the corner the panel lies in, with room to spare
    pink = lambda r, g, b: r >= 200 and 70 <= g <= 140 and 140 <= b <= 220

    def changed(a, b):
        """The pixels where two pictures differ, and how many lie outside the panel's corner."""
        differ = [i // 3 for i in range(0, len(a.raw), 3) if a.raw[i:i + 3] != b.raw[i:i + 3]]
        outside = [(i % WIDTH, i // WIDTH) for i in differ
                   if not (panel[0] <= i % WIDTH < panel[1] and panel[2] <= i // WIDTH < panel[3])]
        return differ, outside

    with Xvfb(args.out, "physics-panel") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env, ["--scene", "gas", "--balls", "200"])
        try:
            window = find_window(env)
            time.sleep(1.0)
            run([XDOTOOL, "key", "--window", window, "p"], env=env)
            time.sleep(1.0)  # the frame P asked for
            paused = screenshot(env)
            check(screenshot(env).raw == paused.raw, "the paused picture changed by itself")

            run([XDOTOOL, "key", "--window", window, "g"], env=env)

            def shows_panel(picture):
                differ, _ = changed(paused, picture)
                curve = [1 for y in range(panel[2], panel[3]) for x in range(panel[0], panel[1])
                         if pink(*picture.rgb(x, y))]
                return len(differ) > 5000 and len(curve) > 100
            shown, _ = poll(env, "the physics panel", shows_panel, 15, args.out)
            time.sleep(0.5)
            shown = screenshot(env)
            save_png(shown, os.path.join(args.out, "physics-panel.png"))
            differ, outside = changed(paused, shown)
            check(not outside, "G changed %d pixels outside the panel's corner, e.g. %r (physics-panel.png)"
                  % (len(outside), outside[:5]))
            log("G while paused: the panel appears (%d pixels changed, all in the bottom-left corner)" % len(differ))

            run([XDOTOOL, "key", "--window", window, "g"], env=env)
            poll(env, "the paused picture back", lambda p: p.raw == paused.raw, 15, args.out)
            log("G again: the paused picture back, to the pixel")

            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(15)
            check(status == 0, "exit status %s after Escape; %s" % (status, demo.describe()))
        finally:
            demo.stop()


def orange_pixels(picture, x0, y0, x1, y1):
    """Pixels of inspect mode's orange (255, 160, 0) in the box [x0, x1) x [y0, y1)."""
    return sum(1 for y in range(max(y0, 0), min(y1, HEIGHT)) for x in range(max(x0, 0), min(x1, WIDTH))
               if (lambda r, g, b: r >= 200 and 120 <= g <= 200 and b <= 60)(*picture.rgb(x, y)))


def case_inspect(args):
    """The demo's start, paused: I shows inspect mode's hint at once; the
    pointer on the first ball outlines it in orange with its panel beside
    it, at once and with the ball where it was; off the ball the hint comes
    back; I again leaves no orange at all. The world never moves."""
    with Xvfb(args.out, "inspect") as xvfb:
        env = xvfb.env()
        demo = Demo(args.demo, args.font_dir, env)
        try:
            window = find_window(env)
            run([XDOTOOL, "mousemove", "--window", window, "20", "700"], env=env)
            run([XDOTOOL, "key", "--window", window, "p"], env=env)
            time.sleep(0.5)  # the frame P asked for
            _, y = poll(env, "the first ball", find_first_ball, 15, args.out)
            y = int(round(y))
            hint = (WIDTH - 320, HEIGHT - 60, WIDTH, HEIGHT)
            ball = (507 - 70, y - 70, 507 + 70, y + 70)

            run([XDOTOOL, "key", "--window", window, "i"], env=env)
            poll(env, "inspect mode's hint", lambda p: orange_pixels(p, *hint) > 20, 10, args.out)
            log("I: the hint, the first ball paused at y %d" % y)

            run([XDOTOOL, "mousemove", "--window", window, "507", str(y)], env=env)
            picture, _ = poll(env, "the first ball outlined in orange",
                              lambda p: orange_pixels(p, *ball) > 200, 10, args.out)
            check(orange_pixels(picture, 445, y - 2, 450, y + 3) > 0 and
                  orange_pixels(picture, 565, y - 2, 570, y + 3) > 0,
                  "the orange outline is not where the paused ball was")
            check(orange_pixels(picture, 507 + 60 + 10, y - 150, WIDTH, y + 150) > 200, "no panel right of the ball")
            check(orange_pixels(picture, *hint) == 0, "the hint still shown")
            log("pointer on the ball: orange outline and panel at once")

            run([XDOTOOL, "mousemove", "--window", window, "20", "700"], env=env)
            poll(env, "the hint back", lambda p: orange_pixels(p, *hint) > 20 and orange_pixels(p, *ball) == 0,
                 10, args.out)
            run([XDOTOOL, "key", "--window", window, "i"], env=env)
            picture, _ = poll(env, "no orange left", lambda p: orange_pixels(p, 0, 0, WIDTH, HEIGHT) == 0, 10,
                              args.out)
            after = find_first_ball(picture)
            check(after is not None and abs(after - y) < 1, "the first ball moved while paused")
            log("pointer off: the hint; I again: no orange, the ball still at y %d" % y)

            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(15)
            check(status == 0, "exit status %s after Escape; %s" % (status, demo.describe()))
        finally:
            demo.stop()


CASES = {
    "interaction": case_interaction,
    "window-close": case_window_close,
    "click-pile": case_click_pile,
    "no-font": case_no_font,
    "no-display": case_no_display,
    "demo-script": case_demo_script,
    "gas-pause-step": case_gas_pause_step,
    "bad-arguments": case_bad_arguments,
    "frame-rate": case_frame_rate,
    "physics-panel": case_physics_panel,
    "inspect": case_inspect,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo")
    parser.add_argument("--font-dir")
    parser.add_argument("--close-helper")
    parser.add_argument("--positions-helper")
    parser.add_argument("--out")
    parser.add_argument("--repo")
    parser.add_argument("--flip-counter")
    parser.add_argument("case", choices=sorted(CASES))
    return run_case(CASES, parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
