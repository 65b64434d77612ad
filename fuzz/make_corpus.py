#!/usr/bin/env python3
"""Writes the seed corpus of the settings fuzzer into fuzz/corpus/settings/.

Each seed is a small settings text: accepted files with every kind of line
end, a refusal on each of the seven value lines, values that begin with a
blank, a sign or a letter, texts that end early (empty, 19 lines, 55 lines,
a Ctrl-Z before line 61), and NUL bytes. Run it again after changing it and
commit what it writes; the fuzzer itself never changes these files.
"""

import pathlib

VALUE_LINES = {20: "1", 26: "1", 33: "4", 43: "1", 52: "0", 56: "20", 61: "10"}
NAMES = {20: "PhaseMode", 26: "Modulate", 33: "PskOrder", 43: "RandomSymbols",
         52: "SoloHarmonic", 56: "NoiseLevel", 61: "WindowStart"}

CR, LF, CTRL_Z, NUL = b"\r", b"\n", b"\x1a", b"\x00"


def lines(values=None, count=61, comments=True):
    """The 61 lines of a settings file: values on their lines, free text elsewhere."""
    values = {**VALUE_LINES, **(values or {})}
    result = []
    for number in range(1, count + 1):
        if number in values:
            value = values[number].encode("latin-1")
            result.append(value + (b"  " + NAMES[number].encode() if comments else b""))
        else:
            result.append(b"free text on line %d" % number)
    return result


def text(line_list, end=LF, tail=b""):
    return b"".join(line + end for line in line_list) + tail


def mixed_line_ends(line_list):
    ends = [LF, CR + LF, CR]
    return b"".join(line + ends[i % 3] for i, line in enumerate(line_list))


def seeds():
    yield "accepted-lf", text(lines())
    yield "accepted-crlf", text(lines(), CR + LF)
    yield "accepted-cr", text(lines(), CR)
    yield "accepted-mixed-ends", mixed_line_ends(lines())
    yield "accepted-no-final-end", text(lines())[:-1]
    yield "accepted-bare-values", text(lines(comments=False))
    yield "accepted-edge-values", text(lines({20: "3", 33: "08", 52: "07", 56: "100",
                                              61: "123"}))
    yield "accepted-text-after-61", text(lines(), tail=b"more text\n" * 5 + b"\xff\xfe\x00")
    yield "accepted-ctrlz-after-61", text(lines(), CR + LF, CTRL_Z + b"ignored\n" * 3)
    yield "accepted-long-free-line", text(lines()[:10] + [b"x" * 3000] + lines()[11:])
    yield "accepted-nul-after-value", text(lines({26: "1\x00", 56: "9\x00junk"}))
    yield "accepted-nul-in-free-text", text(lines()[:4] + [NUL * 40] + lines()[5:])

    refusals = {20: "4", 26: "2", 33: "3", 43: "2", 52: "8", 56: " 5", 61: "36"}
    for number, bad in refusals.items():
        yield f"refused-{number}", text(lines({number: bad}))
    yield "refused-20-lf-cr", text(lines(), LF + CR)
    yield "refused-33-sign", text(lines({33: "+4"}))
    yield "refused-43-letter", text(lines({43: "x1"}))
    yield "refused-52-odd-above", text(lines({52: "31"}))
    yield "refused-26-nul-value", text(lines({26: "\x001"}))
    yield "refused-20-empty", b""
    yield "refused-20-19-lines", text(lines(count=19))
    yield "refused-56-55-lines", text(lines(count=55))
    yield "refused-61-ctrlz-at-58", text(lines(count=57), CR + LF, CTRL_Z + text(lines()[57:]))


def main():
    directory = pathlib.Path(__file__).resolve().parent / "corpus" / "settings"
    directory.mkdir(parents=True, exist_ok=True)
    for old in directory.iterdir():
        old.unlink()
    for name, content in seeds():
        (directory / name).write_bytes(content)


if __name__ == "__main__":
    main()
