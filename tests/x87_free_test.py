"""The engine library holds no x87 transcendental instruction and calls no
long double function built on one: their last bits differ between processor
makers, and the engine promises the same bits on every x86-64 processor.

    x87_free_test.py OBJDUMP LIBRARY...
"""
import re
import subprocess
import sys

# fsin, fcos, fsincos, fptan, fpatan, fyl2x, fyl2xp1, f2xm1, fscale, fprem and
# fprem1 (which x87 argument reduction uses) as objdump spells them.
INSTRUCTIONS = ("fsin", "fcos", "fsincos", "fptan", "fpatan", "fyl2x", "fyl2xp1", "f2xm1", "fscale", "fprem",
                "fprem1")
FUNCTIONS = ("powl", "atanl", "atan2l", "sinl", "cosl", "sincosl", "tanl", "expl", "exp2l", "expm1l", "logl",
             "log2l", "log10l", "log1pl", "cbrtl", "hypotl")

CALL = re.compile(r"\b(?:call|jmp)\s+\S+\s+<([^>@+]+)")


def findings(objdump, library):
    """Every forbidden instruction and call in the library, as text lines."""
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", library], capture_output=True, text=True,
                          check=True).stdout
    found = []
    unit = "?"
    for line in text.splitlines():
        if line.endswith(":") and "file format" not in line and not line.startswith(" "):
            unit = line
        parts = line.split("\t")
        if len(parts) >= 2 and re.match(r"^\s*[0-9a-f]+:$", parts[0]):
            mnemonic = parts[1].split()[0] if parts[1].split() else ""
            if mnemonic in INSTRUCTIONS:
                found.append("%s %s" % (unit, line.strip()))
            call = CALL.search(parts[1])
            if call and call.group(1) in FUNCTIONS:
                found.append("%s %s" % (unit, line.strip()))
    # Relocations name the functions a call goes to before linking.
    relocations = subprocess.run([objdump, "-r", library], capture_output=True, text=True, check=True).stdout
    for line in relocations.splitlines():
        fields = line.split()
        if len(fields) >= 3 and re.sub(r"[-+].*$", "", fields[2]) in FUNCTIONS:
            found.append("relocation to %s" % fields[2])
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    objdump, libraries = sys.argv[1], sys.argv[2:]
    failed = False
    for library in libraries:
        found = findings(objdump, library)
        for item in found[:40]:
            print("%s: %s" % (library, item))
        if found:
            failed = True
            print("%s: %d x87 transcendental instructions or calls" % (library, len(found)))
        else:
            print("%s: none of %s, no call to %s" % (library, ", ".join(INSTRUCTIONS), ", ".join(FUNCTIONS)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
