#!/usr/bin/env python3
"""The Python module's costs, against the same work in C++.

Usage: python_bench.py MODULE_DIR ARENA_SIM [REPEATS]

- one World.step on the gas scene of 493 balls, the call from Python with
  its contacts array, against arena-sim's time inside Step for the same 3,600
  steps (60 simulated seconds from the same start, the same bits);
- reading and writing every state as arrays at 2,000 balls, against a Python
  loop over single circles;
- a snapshot and its restore at 493 and 2,000 balls;
- a Python response, per contact.
Each figure is the best of REPEATS runs (default 3), the two sides of a
comparison run in turn.
"""
import json
import subprocess
import sys
import time

sys.path.insert(0, sys.argv[1])
import numpy as np  # noqa: E402

import arena_collisions as ac  # noqa: E402

SIM = sys.argv[2]
REPEATS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
STEP_REPEATS = 2 * REPEATS - 1
BALLS = 493
SECONDS = 60


def best(function, repeats=REPEATS):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def python_steps():
    world = ac.scene("gas", balls=BALLS)
    steps = SECONDS * 60
    start = time.perf_counter()
    for _ in range(steps):
        world.step()
    return (time.perf_counter() - start) / steps, world


def cpp_steps():
    out = subprocess.run([SIM, "--scene", "gas", "--balls", str(BALLS), "--seconds", str(SECONDS), "--json"],
                         capture_output=True, text=True, check=True).stdout
    summary = json.loads(out.splitlines()[-1])
    return summary["wall_seconds"] / summary["steps"], summary


def step_comparison():
    py_times, cpp_times = [], []
    # In turn, so that the machine's load weighs on both sides alike.
    for _ in range(STEP_REPEATS):
        py, world = python_steps()
        cpp, summary = cpp_steps()
        assert world.energy() == summary["energy_end"], "not the same run"
        py_times.append(py)
        cpp_times.append(cpp)
    py_times.sort()
    cpp_times.sort()
    print("gas %d, %d steps of 1/60 s (%d contacts), %d runs each:" % (BALLS, SECONDS * 60, summary["contacts"],
                                                                     STEP_REPEATS))
    print("  Python World.step(), the whole call   best %7.1f us, median %7.1f us per step"
          % (py_times[0] * 1e6, py_times[len(py_times) // 2] * 1e6))
    print("  C++ Step (arena-sim, inside Step)     best %7.1f us, median %7.1f us per step"
          % (cpp_times[0] * 1e6, cpp_times[len(cpp_times) // 2] * 1e6))
    print("  Python / C++                          best %7.3f,    median %7.3f"
          % (py_times[0] / cpp_times[0], py_times[len(py_times) // 2] / cpp_times[len(cpp_times) // 2]))
    world = ac.World(walls=False)
    world.add((0, 0))
    empty = best(lambda: [world.step() for _ in range(10000)]) / 10000
    print("  a step of a world without contacts    %9.2f us" % (empty * 1e6))


def many_balls(n=2000):
    world = ac.World(walls=False)
    side = 50
    grid = np.array([[25.0 * (k % side), 25.0 * (k // side)] for k in range(n)])
    rng = np.random.default_rng(1)
    world.add_many(grid, rng.uniform(-100, 100, (n, 2)), np.tile([0.0, -100.0], (n, 1)), np.full(n, 10.0))
    world.step()
    return world


def array_costs():
    world = many_balls()
    n = len(world)
    v = world.velocities
    v2 = v * 0.5
    print("%d balls, the states as arrays against a Python loop over single circles:" % n)
    read = best(lambda: (world.positions, world.velocities, world.accelerations, world.masses, world.radii,
                         world.fixed, world.active))
    print("  read all seven arrays                  %9.1f us" % (read * 1e6))
    # Alternating values, so that every row changes and is retimed each time.
    flip = [v, v2]

    def write_batch():
        for k in range(2):
            world.velocities = flip[k]

    write = best(write_batch) / 2
    print("  write velocities, one array            %9.1f us" % (write * 1e6))
    loop_read = best(lambda: [world.circle(k)["velocity"] for k in range(n)])
    print("  read velocities, circle(k) per circle  %9.1f us" % (loop_read * 1e6))

    def write_loop():
        for k in range(n):
            world.set_velocity(k, v2[k])

    loop_write = best(write_loop)
    print("  write velocities, set_velocity per circle %6.1f us" % (loop_write * 1e6))
    print("  loop / batch: reading %.0fx (one array against seven), writing %.0fx" % (loop_read / read * 7, loop_write / write))


def snapshot_costs():
    for world, name in ((ac.scene("gas", balls=BALLS), "gas %d" % BALLS), (many_balls(), "2000 balls")):
        world.run(1)
        state = world.state()
        take = best(world.state)
        restore = best(lambda: world.set_state(state))
        print("  %-12s state() %9.1f us, set_state() %9.1f us" % (name, take * 1e6, restore * 1e6))
        # The fast engine reads the pair table afresh after either.
        world.set_state(state)
        after = best(lambda: (world.set_state(state), world.step()), 1)
        plain = ac.scene("gas", balls=BALLS) if name.startswith("gas") else many_balls()
        plain.run(1)
        ordinary = best(lambda: plain.step(), 1)
        print("  %-12s the step after a restore %9.1f us, an ordinary step %9.1f us" % ("", after * 1e6, ordinary * 1e6))


def callback_costs():
    plain = ac.scene("gas", balls=BALLS)
    resolving = ac.scene("gas", balls=BALLS)
    resolving.response = lambda w, first, second: w.resolve(first, second)
    idle = ac.scene("gas", balls=BALLS)
    calls = [0]

    def count(w, first, second):
        calls[0] += 1
        w.resolve(first, second)

    idle.response = count
    steps = 10 * 60
    t_plain = best(lambda: plain.run(steps / 60), 1)
    contacts = len(resolving.run(steps / 60))
    resolving = ac.scene("gas", balls=BALLS)
    resolving.response = lambda w, first, second: w.resolve(first, second)
    t_cb = best(lambda: resolving.run(steps / 60), 1)
    print("gas %d, 10 s, %d contacts: engine response %.3f s, Python response calling resolve %.3f s"
          % (BALLS, contacts, t_plain, t_cb))
    print("  a Python response costs %.2f us per contact" % ((t_cb - t_plain) / contacts * 1e6))


if __name__ == "__main__":
    step_comparison()
    array_costs()
    print("snapshots:")
    snapshot_costs()
    callback_costs()
