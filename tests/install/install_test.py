#!/usr/bin/env python3
"""The installed project: `cmake --install` into a temporary prefix, and the
Debian packages built by scripts/package.

Usage: install_test.py --source DIR --build DIR --sim EXE --consumer EXE --out DIR CASE
  --build     the build tree to install from
  --sim       that tree's arena-sim, for the summary the installed one must repeat
  --consumer  examples/consumer built in that tree, for the output the installed
              builds of it must repeat
CASE: headers | consumer-cmake | consumer-pkgconfig | asserts | shared | demo | deb

`deb` installs the packages with dpkg and removes them again: it runs only
with ARENA_TEST_PACKAGE=1 (CI sets it), and otherwise exits with status 77,
which CTest reports as skipped.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from demo_e2e import (XDOTOOL, Demo, Xvfb, check, find_first_ball, find_window,  # noqa: E402
                      log, poll, run, run_case)

NAME = "arena-collisions"
PYTHON_PACKAGE = "python3-" + NAME
PACKAGES = (NAME, NAME + "-dev", PYTHON_PACKAGE)
PYTHON = "/usr/bin/python3"
SKIPPED = 77
CONTACT = re.compile(r"^(\d+) collisions at time \S+ betweem ((?:\(\d+,\d+\) )+)$")
# Summary fields that measure the machine rather than the run.
TIMINGS = ("wall_seconds", "steps_per_second")


def sh(args, cwd=None, env=None, seconds=300):
    """Runs a command; returns its standard output as text, fails on a non-zero status."""
    done = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, timeout=seconds)
    text = done.stdout.decode(errors="replace")
    check(done.returncode == 0, "%s exited %d:\n%s" % (" ".join(args), done.returncode, text[-3000:]))
    return text


def install(args, prefix):
    sh(["cmake", "--install", args.build, "--prefix", prefix])


# ---------------------------------------------------------------- the headers

# What a user of the library needs, by the folder layout of the sources.
USER_HEADERS = ("geometry/Circle.h", "table/CollTable.h", "intercept/Intercept.h", "resolver/Resolver.h",
                "polynomial/Polynomial.h")


def case_headers(args):
    with tempfile.TemporaryDirectory() as prefix:
        install(args, prefix)
        for path in ("bin/arena-sim", "bin/arena-demo", "lib/libarena_engine.a",
                     "share/%s/Verdana.ttf" % NAME, "lib/pkgconfig/%s.pc" % NAME,
                     "lib/cmake/ArenaCollisions/ArenaCollisionsConfig.cmake",
                     "lib/cmake/ArenaCollisions/ArenaCollisionsConfigVersion.cmake"):
            check(os.path.isfile(os.path.join(prefix, path)), "not installed: %s" % path)
        include = os.path.join(prefix, "include", NAME)
        headers = sorted(os.path.relpath(os.path.join(folder, name), include)
                         for folder, _, names in os.walk(include) for name in names)
        for header in USER_HEADERS:
            check(header in headers, "%s is not installed" % header)
        # The engines' internals, and the demo's world (arena/), which is the
        # programs' own and no part of the library.
        internal = [h for h in headers if h.startswith(("faststep/", "check/", "arena/"))
                    or os.path.basename(h) in ("AdvanceCircle.h", "OnePixelRule.h", "Engines.h", "SlotPairs.h",
                                               "RunPasses.h", "LiteralPasses.h", "Gather.h")]
        check(not internal, "headers installed that are not the library's: %s" % internal)
        # Each header alone, with nothing but the installed folder to include
        # from: it compiles, and what it reaches lies in that folder or in the
        # system's headers, never in the source tree. No assert in them: a
        # user's NDEBUG would switch it off.
        source = os.path.realpath(args.source)
        for header in headers:
            unit = os.path.join(prefix, "unit.cpp")
            with open(unit, "w") as out:
                out.write('#include "%s"\n' % header)
            sh(["g++", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-I", include, unit])
            deps = sh(["g++", "-std=c++17", "-M", "-I", include, unit]).replace("\\\n", " ").split()[2:]
            for dep in map(os.path.realpath, deps):
                check(not dep.startswith(source + os.sep), "%s reaches %s" % (header, dep))
                check(dep.startswith(os.path.realpath(include) + os.sep) or dep.startswith("/usr/"),
                      "%s reaches %s, neither installed nor a system header" % (header, dep))
                check(os.path.basename(dep) != "assert.h", "%s includes assert.h" % header)
        # Nor is the demo's world compiled into the library.
        symbols = sh(["nm", "-C", "--defined-only", os.path.join(prefix, "lib", "libarena_engine.a")])
        world = sorted(set(re.findall(r"\b(BuildWalls|BuildArena|PlaceBall|AddBall|EscapeCount)\(", symbols)))
        check(not world, "the installed library defines the demo's world: %s" % world)
        log("%d headers installed, each compiles alone and reaches no internal header: %s"
            % (len(headers), " ".join(headers)))


# ---------------------------------------------------------------- the consumer

def contacts_of(output):
    """The pairs named in the contact lines of a program's output."""
    pairs = []
    for line in output.splitlines():
        found = CONTACT.match(line)
        if found:
            pairs += [tuple(map(int, p)) for p in re.findall(r"\((\d+),(\d+)\)", found.group(2))]
    return pairs


def check_consumer_run(args, exe):
    """The consumer built against an installed engine prints what the one
    built in the tree prints, contacts of balls with balls and with walls."""
    got = sh([exe], seconds=60)
    expected = sh([args.consumer], seconds=60)
    check(got == expected, "the installed build printed:\n%s\nthe build tree's:\n%s" % (got, expected))
    pairs = contacts_of(got)
    check(any(j >= 4 for _, j in pairs), "no contact of two balls: %s" % pairs)
    check(any(j < 4 for _, j in pairs), "no contact of a ball with a wall: %s" % pairs)
    check(got.count("ball ") == 3, "no final positions: %r" % got)
    return pairs


def check_usage_flags(command_line, include):
    """The compile line carries the include folder and no fused multiply-add."""
    words = command_line.split()
    folders = [w[2:] for w in words if w.startswith("-I") and len(w) > 2]
    folders += [b for a, b in zip(words, words[1:]) if a in ("-I", "-isystem")]
    check(os.path.realpath(include) in map(os.path.realpath, folders),
          "the include folder %s is not on the compile line: %s" % (include, command_line))
    check("-ffp-contract=off" in words, "no -ffp-contract=off on the compile line: %s" % command_line)


def compile_line(build_log, source_name):
    lines = [line for line in build_log.splitlines() if " -c " in line or (" -o " in line and source_name in line)]
    check(lines, "no compile line in the build output:\n%s" % build_log)
    return lines[0]


def build_with_cmake(project, prefix, build_dir, build_type="Release"):
    sh(["cmake", "-S", project, "-B", build_dir, "-DCMAKE_BUILD_TYPE=" + build_type]
       + (["-DCMAKE_PREFIX_PATH=" + prefix] if prefix else []))
    return sh(["cmake", "--build", build_dir, "-v"])


def build_with_make(source, work, env_prefix):
    """The example's Makefile, in a copy of its folder; env_prefix None means
    the system's pkg-config path."""
    for name in ("main.cpp", "Makefile"):
        shutil.copy(os.path.join(source, "examples", "consumer", name), work)
    env = dict(os.environ)
    if env_prefix:
        env["PKG_CONFIG_PATH"] = os.path.join(env_prefix, "lib", "pkgconfig")
    return sh(["make", "-C", work], env=env)


def case_consumer_cmake(args):
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
        install(args, prefix)
        # Release (-O3, -DNDEBUG): the results must not change.
        build_log = build_with_cmake(os.path.join(args.source, "examples", "consumer"), prefix, work)
        check_usage_flags(compile_line(build_log, "main.cpp"), os.path.join(prefix, "include", NAME))
        pairs = check_consumer_run(args, os.path.join(work, "consumer"))
        log("find_package: built in Release, %d contacts, the same output as the build tree's" % len(pairs))


def case_consumer_pkgconfig(args):
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
        install(args, prefix)
        build_log = build_with_make(args.source, work, prefix)
        check_usage_flags(compile_line(build_log, "main.cpp"), os.path.join(prefix, "include", NAME))
        pairs = check_consumer_run(args, os.path.join(work, "consumer"))
        log("pkg-config: %d contacts, the same output as the build tree's" % len(pairs))


def case_asserts(args):
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
        install(args, prefix)
        build_with_cmake(os.path.join(args.source, "tests", "install", "assert_probe"), prefix, work)
        done = subprocess.run([os.path.join(work, "assert_probe")], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        err = done.stderr.decode(errors="replace")
        check(done.returncode == -6, "the probe exited %d, not by abort: %r %r"
              % (done.returncode, done.stdout, err))
        check("mtotal > 0.0" in err, "no assertion report on standard error: %r" % err)
        log("a user built with NDEBUG: the engine's assert still ends it: %s"
            % err.strip().splitlines()[-1])


# ---------------------------------------------------------------- the programs

def check_demo_from(exe, folder, out_dir, name):
    """The demo started in `folder` draws its first frame and ends on Escape with 0."""
    with Xvfb(out_dir, name) as xvfb:
        env = xvfb.env()
        demo = Demo(exe, folder, env)
        try:
            window = find_window(env)
            poll(env, "the first frame", lambda p: find_first_ball(p) is not None, 20, out_dir)
            run([XDOTOOL, "key", "--window", window, "Escape"], env=env)
            status = demo.wait(15)
            check(status is not None, "still running 15 s after Escape")
            check(status == 0, "exit status %d after Escape; %s" % (status, demo.describe()))
        finally:
            demo.stop()


def check_demo_without_font(exe, folder, out_dir, name):
    with Xvfb(out_dir, name) as xvfb:
        demo = Demo(exe, folder, xvfb.env())
        status = demo.wait(30)
        demo.stop()
        check(status == 1, "exit status %s without any font; %s" % (status, demo.describe()))
        check(demo.output() == "Setup incomplete.\n", "output without any font: %r" % demo.output())


def case_demo(args):
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as empty:
        install(args, prefix)
        exe = os.path.join(prefix, "bin", "arena-demo")
        check_demo_from(exe, empty, args.out, "installed-demo")
        log("installed demo started in an empty folder: first frame, exit status 0 on Escape")
        os.remove(os.path.join(prefix, "share", NAME, "Verdana.ttf"))
        check_demo_without_font(exe, empty, args.out, "installed-demo-no-font")
        log("without the installed font either: 'Setup incomplete.', exit status 1")


def case_shared(args):
    """The engine as a shared library: a build of its own with
    BUILD_SHARED_LIBS=ON, installed; the programs find it from any prefix."""
    with tempfile.TemporaryDirectory() as build, tempfile.TemporaryDirectory() as prefix, \
            tempfile.TemporaryDirectory() as empty, tempfile.TemporaryDirectory() as work:
        sh(["cmake", "-S", args.source, "-B", build, "-DBUILD_SHARED_LIBS=ON", "-DARENA_TESTS=OFF",
            "-DARENA_APP=OFF", "-DARENA_LTO=OFF"])
        sh(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], seconds=1200)
        sh(["cmake", "--install", build, "--prefix", prefix])
        lib = os.path.join(prefix, "lib")
        check(os.readlink(os.path.join(lib, "libarena_engine.so")) == "libarena_engine.so.0",
              "libarena_engine.so does not lead to libarena_engine.so.0")
        check(os.path.isfile(os.path.join(lib, "libarena_engine.so.0")), "no libarena_engine.so.0")
        soname = re.search(r"SONAME\s+(\S+)", sh(["objdump", "-p", os.path.join(lib, "libarena_engine.so.0")]))
        check(soname and soname.group(1) == "libarena_engine.so.0", "soname: %s" % (soname and soname.group(1)))
        check(not os.path.exists(os.path.join(lib, "libarena_engine.a")), "a static library beside the shared one")
        got = sim_summary(os.path.join(prefix, "bin", "arena-sim"), empty)
        check(got == sim_summary(args.sim, empty), "the shared build's arena-sim: %s" % got)
        build_with_cmake(os.path.join(args.source, "examples", "consumer"), prefix, work)
        check_consumer_run(args, os.path.join(work, "consumer"))
        log("shared: libarena_engine.so.0; the installed arena-sim and the consumer give the build tree's results")


def sim_summary(exe, folder):
    out = sh([exe, "--scene", "gas", "--balls", "50", "--json"], cwd=folder, seconds=120)
    summary = json.loads(out.splitlines()[-1])
    for field in TIMINGS:
        summary.pop(field)
    return summary


# ---------------------------------------------------------------- the Debian packages

def package_status(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", package],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout.decode().strip() if done.returncode == 0 else ""


def deb_paths(deb):
    """Every path in a package, the files among them (links included), and
    the targets of its links."""
    paths, files, links = [], [], {}
    for line in sh(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split(None, 5)
        name = fields[5]
        if " -> " in name:
            name, target = name.split(" -> ")
            links[os.path.normpath("/" + name)] = target
        path = os.path.normpath("/" + name)
        paths.append(path)
        if not fields[0].startswith("d"):
            files.append(path)
    return paths, files, links


def check_lintian(debs):
    done = subprocess.run(["lintian", "--tag-display-limit", "0", *debs], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    report = done.stdout.decode(errors="replace")
    tags = [line for line in report.splitlines() if re.match(r"^[EWIPXON]: ", line)]
    check(done.returncode in (0, 1), "lintian did not run:\n%s" % report)
    errors = [line for line in tags if line.startswith("E: ")]
    check(not errors, "lintian reports errors:\n%s" % "\n".join(errors))
    log("lintian: no errors; %s" % ("\n  ".join(["its other tags:"] + tags) if tags else "no tags"))


# The installed module, imported by Debian's Python from an empty folder with
# no path of the build tree: the gas scene stepped from Python gives the
# build tree's arena-sim summary, its contacts and its final energy.
PYTHON_CHECK = r"""
import json, sys
import arena_collisions as ac
assert ac.__file__.startswith("/usr/lib/python3/dist-packages/"), ac.__file__
world, summary = ac.run_scene("gas", balls=50, seconds=10)
stepped = ac.scene("gas", balls=50)
contacts = stepped.run(10)
assert len(contacts) == summary["contacts"], (len(contacts), summary["contacts"])
assert stepped.energy() == summary["energy_end"]
assert stepped.positions.tobytes() == world.positions.tobytes()
for field in ("wall_seconds", "steps_per_second"):
    summary.pop(field)
print(json.dumps(summary))
"""


def check_python_package(args, folder):
    env = {"PATH": "/usr/bin:/bin", "HOME": folder}
    out = sh([PYTHON, "-I", "-c", PYTHON_CHECK], cwd=folder, env=env, seconds=120)
    got = json.loads(out.splitlines()[-1])
    expected = sim_summary(args.sim, folder)
    check(got == expected, "the installed module's gas scene: %s\nthe build tree's arena-sim: %s" % (got, expected))
    log("the installed module, imported from an empty folder: the gas scene of 50 balls gives the build "
        "tree's summary, contacts and final states (%d contacts)" % got["contacts"])


def case_deb(args):
    if os.environ.get("ARENA_TEST_PACKAGE") != "1":
        print("skipped: installs and removes the Debian packages with dpkg; set ARENA_TEST_PACKAGE=1 to run it")
        return SKIPPED
    installed = [(p, package_status(p)) for p in PACKAGES if package_status(p)]
    check(not installed, "refusing to touch packages installed before the test: %s; remove them with "
          "dpkg -P, or run without ARENA_TEST_PACKAGE" % installed)

    built = sh([os.path.join(args.source, "scripts", "package")], seconds=1800).split()
    debs = [word for word in built if word.endswith(".deb")]
    check(len(debs) == 3, "scripts/package made %s, not three packages" % debs)
    runtime = [d for d in debs if os.path.basename(d).startswith(NAME + "_")]
    check(len(runtime) == 1, "no package %s among %s" % (NAME, debs))
    check_lintian(debs)

    paths = {}
    links = {}
    for deb in debs:
        listed, files, linked = deb_paths(deb)
        paths[deb] = listed
        links.update(linked)
        log("%s:\n  %s" % (os.path.basename(deb), "\n  ".join(
            p + (" -> " + linked[p] if p in linked else "") for p in files)))
    font = "/usr/share/%s/Verdana.ttf" % NAME
    check(font in links, "the font is not a link in the package")
    for page in ("arena-sim", "arena-demo"):
        check(any(p == "/usr/share/man/man1/%s.1.gz" % page for listed in paths.values() for p in listed),
              "no manual page for %s" % page)
    python_deb = [d for d in debs if os.path.basename(d).startswith(PYTHON_PACKAGE + "_")]
    check(len(python_deb) == 1, "no package %s among %s" % (PYTHON_PACKAGE, debs))
    depends = sh(["dpkg-deb", "-f", python_deb[0], "Depends"]).strip()
    for needed in ("python3 (>= ", "python3 (<< ", "python3-numpy", "libc6", "libstdc++6"):
        check(needed in depends, "%s does not depend on %s: %s" % (PYTHON_PACKAGE, needed, depends))
    log("%s depends on: %s" % (PYTHON_PACKAGE, depends))
    existed = {p for listed in paths.values() for p in listed if os.path.lexists(p)}

    try:
        sh(["dpkg", "-i", *debs])
        check(os.path.realpath(font) == os.path.realpath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
              "%s leads to %s" % (font, os.path.realpath(font)))
        with tempfile.TemporaryDirectory() as empty:
            got = sim_summary("/usr/bin/arena-sim", empty)
            expected = sim_summary(args.sim, empty)
            check(got == expected, "the package's arena-sim: %s\nthe build tree's: %s" % (got, expected))
            log("/usr/bin/arena-sim --scene gas --balls 50 --json: the build tree's summary, "
                "timings aside (%d contacts)" % got["contacts"])
            check_demo_from("/usr/bin/arena-demo", empty, args.out, "package-demo")
            log("/usr/bin/arena-demo started in an empty folder: first frame, exit status 0 on Escape")
            check_python_package(args, empty)
        with tempfile.TemporaryDirectory() as work:
            build_log = build_with_make(args.source, work, None)
            check_usage_flags(compile_line(build_log, "main.cpp"), "/usr/include/" + NAME)
            check_consumer_run(args, os.path.join(work, "consumer"))
        with tempfile.TemporaryDirectory() as work:
            build_with_cmake(os.path.join(args.source, "examples", "consumer"), None, work)
            check_consumer_run(args, os.path.join(work, "consumer"))
        log("the consumer against the installed development package, with pkg-config and with find_package: "
            "the build tree's output")
    finally:
        for action in ("-r", "-P"):
            subprocess.run(["dpkg", action, *reversed(PACKAGES)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    left = [p for p in PACKAGES if package_status(p)]
    check(not left, "still known to dpkg after purge: %s" % left)
    stray = sorted(p for listed in paths.values() for p in listed if p not in existed and os.path.lexists(p))
    check(not stray, "left behind after dpkg -r and -P: %s" % stray)
    log("dpkg -r and -P: the three packages gone, nothing of theirs left")
    return 0


CASES = {
    "headers": case_headers,
    "consumer-cmake": case_consumer_cmake,
    "consumer-pkgconfig": case_consumer_pkgconfig,
    "asserts": case_asserts,
    "shared": case_shared,
    "demo": case_demo,
    "deb": case_deb,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--consumer", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    return run_case(CASES, parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
