"""The module gives the programs' bits: the same contacts, the same final
states, the same summary as arena-sim with the same options; and a snapshot
restored goes on exactly as the world it was taken from."""
import json
import re
import subprocess

import numpy as np
import pytest

import arena_collisions as ac

CONTACT_LINE = re.compile(r"(\d+) collisions at time (\S+) betweem ((?:\(\d+,\d+\) )+)")
TIMINGS = ("wall_seconds", "steps_per_second")

# Each scene for a simulated minute, as the pinned logs of arena-sim are.
SCENES = [
    pytest.param("demo", {}, id="demo"),
    pytest.param("gas", {"balls": 200}, id="gas200"),
    pytest.param("clicks", {"balls": 30}, id="clicks30"),
]
SECONDS = 60


def sim_args(scene, options, engine, seconds=SECONDS):
    args = ["--scene", scene, "--engine", engine, "--seconds", str(seconds)]
    for key, value in options.items():
        args += ["--" + key, str(value)]
    return args


def sim_contacts(sim, args):
    """Every pair of arena-sim's contact lines: (time as printed, first, second)."""
    out = subprocess.run([sim, *args, "--log", "--json"], capture_output=True, text=True, check=True).stdout
    pairs = []
    for found in CONTACT_LINE.finditer(out):
        listed = re.findall(r"\((\d+),(\d+)\)", found.group(3))
        assert len(listed) == int(found.group(1))
        pairs += [(found.group(2), int(i), int(j)) for i, j in listed]
    return pairs, json.loads(out.splitlines()[-1])


def program_states(final_states, args):
    """The final states arena-sim's run leaves, as float64 arrays (n, 6)."""
    out = subprocess.run([final_states, *args], capture_output=True, text=True, check=True).stdout
    rows = [[float.fromhex(word) for word in line.split()[1:]] for line in out.splitlines()]
    return np.array(rows)


def world_states(world):
    return np.hstack([world.positions, world.velocities, world.accelerations])


def same_bits(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("engine", ac.engines)
@pytest.mark.parametrize("scene, options", SCENES)
def test_stepping_a_scene_gives_the_programs_contacts_and_states(sim, final_states, scene, options, engine):
    world = ac.scene(scene, engine=engine, **options)
    contacts = world.run(SECONDS)
    args = sim_args(scene, options, engine)
    expected, summary = sim_contacts(sim, args)
    got = [("%.6e" % c["time"], int(c["first"]), int(c["second"])) for c in contacts]
    assert len(got) == summary["contacts"] > 0
    assert got == expected
    assert world.steps == summary["steps"] == SECONDS * 60
    assert same_bits(world_states(world), program_states(final_states, args))
    assert world.energy() == summary["energy_end"]


@pytest.mark.parametrize("scene, options", SCENES)
def test_run_scene_gives_the_programs_summary_and_states(sim, final_states, scene, options):
    world, summary = ac.run_scene(scene, seconds=SECONDS, **options)
    args = sim_args(scene, options, "fast")
    _, expected = sim_contacts(sim, args)
    for field in TIMINGS:
        summary.pop(field)
        expected.pop(field)
    assert summary == expected
    assert same_bits(world_states(world), program_states(final_states, args))


def snapshot_arrays(world):
    return [world.positions, world.velocities, world.accelerations, world.masses, world.radii, world.fixed,
            world.active]


# The event engine keeps events timed at earlier instants, which a snapshot
# does not hold: a restore times them afresh, which rounds along another path
# (below, its own test).
PASS_ENGINES = [e for e in ac.engines if e != "event"]


@pytest.mark.parametrize("engine", PASS_ENGINES)
@pytest.mark.parametrize("scene, options, before", [
    pytest.param("gas", {"balls": 200}, 10, id="gas200"),
    # Taken while clicks are still to come: the feeder is part of the state.
    pytest.param("clicks", {"balls": 30}, 2, id="clicks30"),
])
def test_a_restored_snapshot_goes_on_to_the_bit(scene, options, before, engine):
    straight = ac.scene(scene, engine=engine, **options)
    straight.run(before + SECONDS)

    world = ac.scene(scene, engine=engine, **options)
    world.run(before)
    state = world.state()
    first = world.run(SECONDS)
    after_first = snapshot_arrays(world)

    world.set_state(state)
    assert world.steps == state.steps == before * 60
    second = world.run(SECONDS)

    elsewhere = ac.World(walls=False, engine=engine)
    elsewhere.set_state(state)
    third = elsewhere.run(SECONDS)

    assert len(first) > 0
    for other in (second, third):
        assert same_bits(other, first)
    for other in (straight, world, elsewhere):
        for a, b in zip(snapshot_arrays(other), after_first):
            assert same_bits(a, b)


@pytest.mark.skipif("event" not in ac.engines, reason="no event engine")
def test_the_event_engine_restored_twice_goes_on_alike():
    world = ac.scene("gas", engine="event", balls=200)
    world.run(10)
    state = world.state()
    world.run(SECONDS)
    world.set_state(state)
    first = world.run(SECONDS)
    elsewhere = ac.World(walls=False, engine="event")
    elsewhere.set_state(state)
    second = elsewhere.run(SECONDS)

    assert len(first) > 0
    assert same_bits(first, second)
    for a, b in zip(snapshot_arrays(world), snapshot_arrays(elsewhere)):
        assert same_bits(a, b)
