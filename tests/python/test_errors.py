"""Bad input gets a Python exception and changes nothing."""
import numpy as np
import pytest

import arena_collisions as ac


@pytest.fixture
def world():
    """The demo's walls and three balls, stepped once."""
    w = ac.World()
    w.add_many([[300, 300], [500, 300], [700, 300]], [[50, 0], [0, 0], [-50, 0]], radii=[10, 20, 30])
    w.step()
    return w


def everything(w):
    return [w.positions.tobytes(), w.velocities.tobytes(), w.accelerations.tobytes(), w.masses.tobytes(),
            w.radii.tobytes(), w.fixed.tobytes(), w.active.tobytes(), w.steps, w.engine, len(w)]


NAN = float("nan")
INF = float("inf")

CASES = [
    # Adding one circle.
    (ValueError, lambda w: w.add((1, 2, 3))),
    (ValueError, lambda w: w.add((NAN, 2))),
    (ValueError, lambda w: w.add((1, 2), velocity=(INF, 0))),
    (ValueError, lambda w: w.add((1, 2), acceleration=(0, NAN))),
    (ValueError, lambda w: w.add((1, 2), radius=-1)),
    (ValueError, lambda w: w.add((1, 2), radius=0)),
    (ValueError, lambda w: w.add((1, 2), radius=NAN)),
    (ValueError, lambda w: w.add((1, 2), mass=-1)),
    (ValueError, lambda w: w.add((1, 2), mass=INF)),
    (TypeError, lambda w: w.add(("a", "b"))),
    (TypeError, lambda w: w.add((1 + 2j, 2))),
    # Adding a batch: nothing of it is added.
    (ValueError, lambda w: w.add_many(np.zeros((2, 3)), np.zeros((2, 2)), radii=[1, 1])),
    (ValueError, lambda w: w.add_many(np.zeros(4), np.zeros((2, 2)), radii=[1, 1])),
    (ValueError, lambda w: w.add_many(np.zeros((2, 2)), np.zeros((3, 2)), radii=[1, 1])),
    (ValueError, lambda w: w.add_many(np.zeros((2, 2)), np.zeros((2, 2)), np.zeros((1, 2)), radii=[1, 1])),
    (ValueError, lambda w: w.add_many([[0, 0], [50, 0]], np.zeros((2, 2)), radii=[1, -1])),
    (ValueError, lambda w: w.add_many([[0, 0], [50, 0]], np.zeros((2, 2)), radii=[1])),
    (ValueError, lambda w: w.add_many([[0, 0], [50, 0]], np.zeros((2, 2)), radii=[1, 1], masses=[1, 0])),
    (ValueError, lambda w: w.add_many([[0, 0], [50, NAN]], np.zeros((2, 2)), radii=[1, 1])),
    (TypeError, lambda w: w.add_many(np.zeros((2, 2), complex), np.zeros((2, 2)), radii=[1, 1])),
    (TypeError, lambda w: w.add_many(np.zeros((2, 2), object), np.zeros((2, 2)), radii=[1, 1])),
    (TypeError, lambda w: w.add_many(np.zeros((2, 2), bool), np.zeros((2, 2)), radii=[1, 1])),
    (ValueError, lambda w: w.add_many(np.zeros((w.room + 1, 2)), np.zeros((w.room + 1, 2)), radii=np.ones(w.room + 1))),
    # Writing the states.
    (ValueError, lambda w: setattr(w, "positions", np.zeros((6, 2)))),
    (ValueError, lambda w: setattr(w, "positions", np.zeros((7, 3)))),
    (ValueError, lambda w: setattr(w, "velocities", np.full((7, 2), NAN))),
    (ValueError, lambda w: setattr(w, "accelerations", np.full((7, 2), -INF))),
    (TypeError, lambda w: setattr(w, "velocities", np.zeros((7, 2), bool))),
    (TypeError, lambda w: setattr(w, "velocities", "fast")),
    (ValueError, lambda w: setattr(w, "masses", -np.ones(7))),
    (ValueError, lambda w: setattr(w, "masses", np.ones(8))),
    (ValueError, lambda w: setattr(w, "radii", np.r_[np.ones(6), 0.0])),
    (TypeError, lambda w: setattr(w, "fixed", np.ones(7))),
    (ValueError, lambda w: setattr(w, "active", np.ones(6, bool))),
    # Stepping.
    (ValueError, lambda w: w.step(0)),
    (ValueError, lambda w: w.step(-1 / 60)),
    (ValueError, lambda w: w.step(NAN)),
    (ValueError, lambda w: w.step(INF)),
    (ValueError, lambda w: w.run(-1)),
    (ValueError, lambda w: w.run(NAN)),
    (ValueError, lambda w: w.run(1, dt=0)),
    (ValueError, lambda w: w.run(1e300)),
    (TypeError, lambda w: w.step("1")),
    # Slots.
    (IndexError, lambda w: w.next_contact(-1)),
    (IndexError, lambda w: w.next_contact(7)),
    (IndexError, lambda w: w.circle(7)),
    (IndexError, lambda w: w.set_velocity(-1, (0, 0))),
    (ValueError, lambda w: w.set_velocity(4, (0, NAN))),
    (IndexError, lambda w: w.resolve(4, 9)),
    (ValueError, lambda w: w.resolve(4, 4)),
    # The rest.
    (ValueError, lambda w: setattr(w, "engine", "quick")),
    (TypeError, lambda w: setattr(w, "response", 3)),
    (TypeError, lambda w: w.set_state("state")),
    (ValueError, lambda w: w.histogram(0, 100.0)),
    (ValueError, lambda w: w.histogram(10, NAN)),
]


@pytest.mark.parametrize("error, call", CASES)
def test_bad_input_raises_and_changes_nothing(world, error, call):
    before = everything(world)
    with pytest.raises(error):
        call(world)
    assert everything(world) == before
    # And the world steps on as if nothing had been asked.
    twin = ac.World()
    twin.set_state(world.state())
    assert np.array_equal(world.step(), twin.step())


@pytest.mark.parametrize("error, call", [
    (ValueError, lambda: ac.World(engine="quick")),
    (ValueError, lambda: ac.scene("storm")),
    (ValueError, lambda: ac.scene("gas", balls=100000)),
    (ValueError, lambda: ac.scene("gas", balls=-3)),
    (ValueError, lambda: ac.scene("gas", balls=10, radius=-1.0)),
    (ValueError, lambda: ac.scene("demo", balls=10)),
    (ValueError, lambda: ac.run_scene("gas", seconds=-1.0)),
    (ValueError, lambda: ac.ks_distance(np.zeros((2, 2)))),
    (TypeError, lambda: ac.rayleigh_cdf(["a"], 1.0)),
])
def test_bad_arguments_to_the_module_raise(error, call):
    with pytest.raises(error):
        call()


def test_a_missing_record_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        ac.replay(str(tmp_path / "none.jsonl"))


@pytest.mark.parametrize("text", [
    "",
    "not json\n",
    '{"record":"arena-demo","version":2,"scene":"demo","balls":0,"seed":1,"engine":"fast","stats":false}\n',
    '{"record":"arena-demo","version":1,"scene":"demo","balls":0,"seed":1,"engine":"fast","stats":false}\n'
    '{"step":5,"event":"click","button":"left","x":1,"y":2}\n{"step":3,"event":"end"}\n',
])
def test_a_file_that_is_no_record_is_a_value_error(tmp_path, text):
    path = tmp_path / "bad.jsonl"
    path.write_text(text)
    with pytest.raises(ValueError):
        ac.replay(str(path))


def test_a_full_world_refuses_one_more():
    w = ac.World(walls=False)
    n = ac.CAPACITY
    side = int(np.ceil(np.sqrt(n)))
    grid = np.array([[30 * (k % side), 30 * (k // side)] for k in range(n)], float)
    assert len(w.add_many(grid, np.zeros((n, 2)), radii=np.full(n, 10.0))) == n
    assert w.room == 0
    with pytest.raises(ValueError, match="full"):
        w.add((5000, 5000))
    assert len(w) == n
