#!/usr/bin/env python3
"""The gas scene for a simulated minute: the balls' speeds at the end against
the two-dimensional Maxwell-Boltzmann (Rayleigh) law, and the energy over the
minute. Saves the figure as a PNG.

    python3 examples/python/gas_minute.py [--balls 200] [--out gas-minute.png]

Needs matplotlib (Debian: python3-matplotlib) and the module on the path:
installed, or PYTHONPATH=build/src/python.
"""
import argparse

import matplotlib
import numpy as np

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402

import arena_collisions as ac  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--balls", type=int, default=200)
    parser.add_argument("--seed", type=int, default=12345)
    parser.add_argument("--out", default="gas-minute.png")
    args = parser.parse_args()

    world = ac.scene("gas", balls=args.balls, seed=args.seed)
    steps = 60 * 60
    energy = np.empty(steps + 1)
    energy[0] = world.energy()
    contacts = 0
    for k in range(steps):
        contacts += len(world.step())
        energy[k + 1] = world.energy()

    speeds = world.speeds()
    figures = world.figures()
    print("%d balls after 60 s: %d contacts, KS distance to the Rayleigh law %.4f, energy drift %+.2e"
          % (figures["balls"], contacts, figures["ks_distance"], energy[-1] / energy[0] - 1))

    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
    top = max(speeds.max() * 1.05, 1.0)
    counts, above, width = world.histogram(30, top)
    edges = np.arange(len(counts) + 1) * width
    left.bar(edges[:-1], counts / (len(speeds) * width), width=width, align="edge", color="#7aa6d6",
             edgecolor="white", label="speeds after 60 s")
    v = np.linspace(0, top, 300)
    left.plot(v, ac.rayleigh_pdf(v, figures["mean_square"]), color="#c0392b", lw=2,
              label="Rayleigh law, same mean square")
    left.set_xlabel("speed (pixels per second)")
    left.set_ylabel("density")
    left.set_title("%d balls, KS distance %.3f" % (figures["balls"], figures["ks_distance"]))
    left.legend()

    t = np.arange(steps + 1) / 60
    right.plot(t, (energy - energy[0]) / abs(energy[0]), color="#2c3e50")
    right.set_xlabel("simulated seconds")
    right.set_ylabel("(E - E_start) / |E_start|")
    right.set_title("energy over the minute")
    right.ticklabel_format(axis="y", style="sci", scilimits=(0, 0))
    fig.tight_layout()
    fig.savefig(args.out, dpi=90)
    print("saved", args.out)


if __name__ == "__main__":
    main()
