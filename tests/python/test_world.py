"""A world driven from Python: batch writes reach the engine, contacts come
back as the contact lines name them, the next contact is the one the step
takes, a Python response replaces the engine's, and a step lets other Python
threads run."""
import threading

import numpy as np
import pytest

import arena_collisions as ac


@pytest.fixture
def two_balls():
    """Two balls of radius 10, 10 pixels apart, at rest, no walls, one step
    taken so that the engine has timed their pair (no contact ahead)."""
    world = ac.World(walls=False)
    world.add_many(positions=[[0.0, 0.0], [30.0, 0.0]], velocities=np.zeros((2, 2)), radii=[10.0, 10.0])
    assert len(world.step()) == 0
    return world


@pytest.fixture
def closing_pair():
    """Ball 0 at 300 px/s towards ball 1 at rest, 15 pixels between them
    after the first step: the engine has timed their contact 0.05 s ahead,
    three steps on."""
    world = ac.World(walls=False)
    world.add((0.0, 0.0), (300.0, 0.0), radius=10)
    world.add((40.0, 0.0), radius=10)
    assert len(world.step()) == 0
    return world


def faster(world):
    world.velocities = [[1200.0, 0.0], [0.0, 0.0]]


def nearer(world):
    world.positions = [world.positions[0], [27.0, 0.0]]


def accelerated(world):
    world.accelerations = [[200000.0, 0.0], [0.0, 0.0]]


def larger(world):
    world.radii = [10.0, 22.0]


# Each write brings the contact into the next step; a write the table was not
# told of would leave the pair timed for three steps on.
@pytest.mark.parametrize("write", [faster, nearer, accelerated, larger])
def test_a_batch_write_is_seen_by_the_next_step(closing_pair, write):
    write(closing_pair)
    contacts = closing_pair.step()
    assert [(c["first"], c["second"], c["wall"]) for c in contacts] == [(1, 0, False)]
    # The response sent them apart.
    assert closing_pair.velocities[1, 0] > closing_pair.velocities[0, 0]


def test_an_inactive_circle_stays_put_and_is_met_where_it_stands(two_balls):
    two_balls.active = np.array([True, False])
    two_balls.velocities = [[0.0, 0.0], [-1200.0, 0.0]]
    assert len(two_balls.step()) == 0
    assert two_balls.positions[1].tolist() == [30.0, 0.0]
    two_balls.velocities = [[1200.0, 0.0], [0.0, 0.0]]
    assert [(c["first"], c["second"]) for c in two_balls.step()] == [(1, 0)]


def test_single_and_batched_adds_make_the_same_world():
    rng = np.random.default_rng(7)
    n = 40
    p = np.column_stack([rng.uniform(150, 850, n), rng.uniform(150, 600, n)])
    p[:, 0] = 150 + 25 * (np.arange(n) % 28)
    p[:, 1] = 150 + 25 * (np.arange(n) // 28)
    v = rng.uniform(-300, 300, (n, 2))
    a = np.tile([0.0, -100.0], (n, 1))
    r = np.full(n, 8.0)
    batched = ac.World()
    slots = batched.add_many(p, v, a, r)
    single = ac.World()
    for k in range(n):
        single.add(p[k], v[k], a[k], radius=r[k])
    assert slots.tolist() == list(range(4, 4 + n))
    assert np.array_equal(batched.run(5), single.run(5))
    assert batched.positions.tobytes() == single.positions.tobytes()


def test_the_demo_contacts_name_the_wall_and_the_higher_slot_first():
    world = ac.scene("demo")
    contacts = world.run(10)
    assert contacts.dtype == ac.contact_dtype
    assert list(contacts.dtype.names) == ["step", "time", "first", "second", "wall"]
    assert [(c["first"], c["second"], bool(c["wall"])) for c in contacts] == [(4, 3, True)] * 2
    assert contacts["time"].tolist() == [3.867850e-03, 9.627945e-03]
    assert np.all(np.diff(contacts["step"]) > 0)


def test_the_next_contact_is_the_one_the_step_takes(two_balls):
    two_balls.velocities = [[900.0, 0.0], [0.0, 0.0]]
    ahead = two_balls.next_contact(0)
    assert ahead is not None
    time, partner = ahead
    assert partner == 1 and 0 < time < ac.FRAME
    assert two_balls.next_contact(1) == (time, 0)
    contacts = two_balls.step()
    assert "%.6e" % contacts["time"][0] == "%.6e" % time
    assert two_balls.next_contact(0) is None  # moving apart, nothing else in the world


def test_next_contact_in_a_gas_is_never_later_than_the_steps_first_contact():
    world = ac.scene("gas", balls=100)
    world.run(1)
    ahead = [world.next_contact(k) for k in range(len(world))]
    soonest = min(t for t, _ in filter(None, ahead))
    contacts = world.step()
    assert "%.6e" % contacts["time"][0] == "%.6e" % soonest
    first = (int(contacts["first"][0]), int(contacts["second"][0]))
    assert ahead[first[0]] == (soonest, first[1])


def test_a_python_response_that_resolves_gives_the_engines_bits():
    plain = ac.scene("gas", balls=50)
    expected = plain.run(2)
    world = ac.scene("gas", balls=50)
    seen = []

    def respond(w, first, second):
        seen.append((first, second))
        w.resolve(first, second)

    world.response = respond
    got = world.run(2)
    assert np.array_equal(got, expected)
    assert seen == list(zip(expected["first"].tolist(), expected["second"].tolist()))
    assert world.callbacks == len(expected)
    assert world.velocities.tobytes() == plain.velocities.tobytes()


def test_a_python_response_replaces_the_engines(two_balls):
    two_balls.response = lambda w, first, second: None  # no response: they pass through
    two_balls.velocities = [[1200.0, 0.0], [0.0, 0.0]]
    assert len(two_balls.step()) == 1
    assert two_balls.velocities.tolist() == [[1200.0, 0.0], [0.0, 0.0]]
    two_balls.response = None  # the engine's own again
    world = ac.World(walls=False)
    world.add((0, 0), (1200, 0), radius=10)
    world.add((30, 0), radius=10)
    world.step()
    assert world.velocities[0, 0] < 1200.0


def test_a_response_may_change_its_two_circles_only(two_balls):
    def exchange(w, first, second):
        a, b = w.circle(first)["velocity"], w.circle(second)["velocity"]
        w.set_velocity(first, b)
        w.set_velocity(second, a)

    two_balls.response = exchange
    two_balls.velocities = [[1200.0, 0.0], [0.0, 0.0]]
    assert len(two_balls.step()) == 1
    assert two_balls.velocities.tolist() == [[0.0, 0.0], [1200.0, 0.0]]

    third = ac.World(walls=False)
    third.add_many([[0, 0], [30, 0], [500, 0]], np.zeros((3, 2)), radii=[10, 10, 10])
    third.velocities = [[1200.0, 0.0], [0.0, 0.0], [0.0, 0.0]]
    third.response = lambda w, first, second: w.circle(2)
    with pytest.raises(ValueError, match="only the contact's two circles"):
        third.step()


@pytest.mark.parametrize("inside", [
    lambda w: w.step(),
    lambda w: w.state(),
    lambda w: w.positions,
    lambda w: w.add((500, 500)),
    lambda w: setattr(w, "engine", "literal"),
])
def test_a_response_cannot_step_or_rebuild_the_world(two_balls, inside):
    two_balls.response = lambda w, first, second: inside(w)
    two_balls.velocities = [[1200.0, 0.0], [0.0, 0.0]]
    with pytest.raises(ValueError, match="inside a step"):
        two_balls.step()
    # The world is usable afterwards.
    two_balls.response = None
    two_balls.step()
    assert len(two_balls) == 2


def test_an_exception_in_a_response_is_raised_after_the_step():
    world = ac.scene("gas", balls=50)
    calls = []

    def respond(w, first, second):
        calls.append(first)
        raise KeyError("from the response")

    world.response = respond
    with pytest.raises(KeyError, match="from the response"):
        world.run(1)
    assert len(calls) == 1 and world.steps == 1  # no further response, no further step
    world.response = None
    assert len(world.run(1)) > 0


def test_a_step_lets_other_python_threads_run():
    world = ac.scene("gas", balls=400, engine="literal")
    done = threading.Event()
    counted = [0]

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        world.run(0.5)
    finally:
        done.set()
        counter.join()
    # Held for the whole run, the GIL would leave the counter a few
    # iterations at most, at the switches between steps.
    assert counted[0] > 10000


def test_another_thread_finds_a_stepping_world_busy():
    world = ac.scene("gas", balls=400, engine="literal")
    alone = ac.scene("gas", balls=400, engine="literal")
    expected = alone.run(0.5)
    got = []
    runner = threading.Thread(target=lambda: got.append(world.run(0.5)))
    refused = 0
    runner.start()
    # Reads only: one made before the run starts or after it ends is harmless.
    while runner.is_alive():
        try:
            world.velocities  # noqa: B018 (the read is the probe)
        except ValueError as error:
            assert "while the world steps" in str(error)
            refused += 1
    runner.join()
    assert refused > 0
    assert np.array_equal(got[0], expected)
    assert world.velocities.tobytes() == alone.velocities.tobytes()


def test_figures_are_those_of_the_speeds():
    world = ac.scene("gas", balls=200)
    world.run(10)
    speeds = world.speeds()
    assert len(speeds) == 200
    assert np.array_equal(speeds, np.sqrt(np.sum(world.velocities[4:] ** 2, axis=1)))
    figures = world.figures()
    assert figures["balls"] == 200
    assert figures["ks_distance"] == ac.ks_distance(speeds)
    assert figures["mean_square"] == pytest.approx(np.mean(speeds ** 2), rel=1e-12)
    assert 0 < figures["ks_distance"] < 0.2
    counts, above, width = world.histogram(20, 600.0)
    assert width == 30.0 and counts.sum() + above == 200
    assert counts.tolist() == np.histogram(speeds[speeds < 600], bins=20, range=(0, 600))[0].tolist()
    ms = figures["mean_square"]
    v = np.array([0.0, 100.0, 1e9])
    assert ac.rayleigh_cdf(v, ms).tolist() == pytest.approx([0.0, 1 - np.exp(-1e4 / ms), 1.0])
    assert ac.rayleigh_pdf(v, ms)[1] == pytest.approx(2 * 100 / ms * np.exp(-1e4 / ms))


def test_a_figures_row_matches_the_programs_series(sim, tmp_path):
    import csv
    import subprocess
    series = tmp_path / "series.csv"
    subprocess.run([sim, "--scene", "gas", "--balls", "200", "--seconds", "10", "--series", str(series)],
                   capture_output=True, check=True)
    last = list(csv.DictReader(open(series)))[-1]
    world = ac.scene("gas", balls=200)
    world.run(10)
    assert float(last["ks_distance"]) == pytest.approx(world.figures()["ks_distance"], rel=1e-9)
    assert float(last["energy"]) == pytest.approx(world.energy(), rel=1e-12)


def test_a_replay_gives_the_programs_summary(sim, tmp_path):
    import json
    import subprocess
    record = tmp_path / "run.jsonl"
    record.write_text(
        '{"record":"arena-demo","version":1,"scene":"clicks","balls":6,"seed":12345,"engine":"fast","stats":false}\n'
        '{"step":82,"event":"click","button":"left","x":212,"y":384}\n'
        '{"step":120,"event":"click","button":"right","x":812,"y":300}\n'
        '{"step":368,"event":"end"}\n')
    world, summary = ac.replay(str(record))
    out = subprocess.run([sim, "--replay", str(record), "--json"], capture_output=True, text=True, check=True)
    expected = json.loads(out.stdout.splitlines()[-1])
    for field in ("wall_seconds", "steps_per_second"):
        summary.pop(field)
        expected.pop(field)
    assert summary == expected
    assert summary["balls"] == 9 and len(world) == 13 and world.steps == 368
