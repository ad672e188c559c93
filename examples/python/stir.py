#!/usr/bin/env python3
"""A world of its own, driven step by step with numpy: two rings of balls
falling towards a heavy fixed circle, no walls, and every half second the
velocities turned in one batch, a stir. Prints what the world does.

    PYTHONPATH=build/src/python python3 examples/python/stir.py
"""
import numpy as np

import arena_collisions as ac

world = ac.World(walls=False)
world.add((0.0, 0.0), radius=60, mass=1e6, fixed=True)  # slot 0, the post

n = 48
angle = np.linspace(0, 2 * np.pi, n, endpoint=False)
ring = np.column_stack([np.cos(angle), np.sin(angle)])
rng = np.random.default_rng(3)
for radius in (150.0, 190.0):
    # Each ball falls towards the post under a constant acceleration, fixed
    # at its start (the engine's accelerations are constant per circle).
    world.add_many(radius * ring, rng.uniform(-60, 60, (n, 2)), -120 * ring, radii=np.full(n, 6.0))

a = np.radians(30)
turn = np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
for half_second in range(12):
    contacts = world.run(0.5)
    posts = np.count_nonzero(contacts["wall"])  # contacts with the fixed post
    v = world.velocities
    balls = slice(1, None)
    speed = np.linalg.norm(v[balls], axis=1)
    print("t = %4.1f s: %3d contacts (%3d with the post), mean speed %6.1f, energy %.6e"
          % (world.steps / 60, len(contacts), posts, speed.mean(), world.energy()))
    # The stir: every ball's velocity turned by 30 degrees, in one write; the
    # table retimes exactly the balls whose velocity changed.
    v[balls] = v[balls] @ turn.T
    world.velocities = v
