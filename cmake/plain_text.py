#!/usr/bin/env python3
"""Writes a text file of the release as Notepad reads it: CR LF line ends,
plain ASCII, @VERSION@ replaced by the pack's version.

  plain_text.py --verbatim --version V IN OUT   the file as it is
  plain_text.py --changelog --version V IN OUT  a changelog as released: the
      entries under [Unreleased] are in this build, so they go under [V]
      (merged into [V]'s own section when there is one)
  plain_text.py --markdown --version V IN OUT   Markdown turned into text:
      headings underlined, tables aligned in columns, code blocks indented
      (four more than their fence),
      `code`, **strong** and [links](target) shown as their words, and
      <!-- include OTHER.md --> replaced by that file

Only the Markdown the manual uses is understood; anything else passes
through as it is written.
"""
import argparse
import os
import re
import sys
import textwrap

WIDTH = 78  # what Notepad shows without scrolling, at its default size


def inline(text):
    text = re.sub(r"!\[([^\]]+)\]\([^)]+\)", r"[\1]", text)  # a picture: its words
    text = re.sub(r"\[([^\]]+)\]\((https?://[^)]+)\)", r"\1 (\2)", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"`([^`]+)`", r"\1", text)
    return text


def table(rows):
    """Aligned columns; when a row would be wider than WIDTH, the widest
    columns wrap within their cells, none below its longest word, or, when
    that leaves the last column too narrow, each row's last cell goes on the
    lines below the others."""
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows]
    header, body = cells[0], cells[2:]
    count = len(header)
    widths = [max(len(r[i]) if i < len(r) else 0 for r in [header] + body) for i in range(count)]
    # No column narrower than its longest word.
    floors = [max((len(word) for r in [header] + body if i < len(r) for word in r[i].split()),
                  default=1) for i in range(count)]
    while sum(widths) + 2 * (count - 1) > WIDTH:
        shrinkable = [i for i in range(count) if widths[i] > floors[i]]
        if not shrinkable:
            break
        widths[max(shrinkable, key=lambda i: widths[i])] -= 1

    def lines(row):
        wrapped = [textwrap.wrap(c, w, break_long_words=False) or [""] for c, w in zip(row, widths)]
        height = max(len(w) for w in wrapped)
        out = []
        for n in range(height):
            parts = [(w[n] if n < len(w) else "").ljust(width) for w, width in zip(wrapped, widths)]
            out.append("  ".join(parts).rstrip())
        return out

    if count > 2 and widths[-1] < 30:
        # Too narrow for its last column, which holds the prose: each row
        # gives the other cells on one line and the prose wrapped below.
        widths = [max(len(r[i]) if i < len(r) else 0 for r in [header] + body)
                  for i in range(count - 1)]
        while sum(widths) + 2 * (count - 2) > WIDTH:
            shrinkable = [i for i in range(count - 1) if widths[i] > floors[i]]
            if not shrinkable:
                break
            widths[max(shrinkable, key=lambda i: widths[i])] -= 1

        def block(row):
            cells = [textwrap.wrap(c, w, break_long_words=False) or [""]
                     for c, w in zip(row[:-1], widths)]
            head = ["  ".join((c[n] if n < len(c) else "").ljust(w)
                              for c, w in zip(cells, widths)).rstrip()
                    for n in range(max(len(c) for c in cells))]
            prose = textwrap.wrap(row[-1] if len(row) == count else "", WIDTH - 4) or [""]
            return head + ["    " + p for p in prose]

        out = block(header) + ["-" * min(WIDTH, sum(widths) + 2 * (count - 2))]
        for row in body:
            out += block(row)
        return out

    out = lines(header) + ["  ".join("-" * w for w in widths)]
    for row in body:
        out += lines(row)
    return out


def expand_includes(lines, folder):
    """A line <!-- include NAME.md --> stands for that file of the same
    folder, its headings one level down."""
    out = []
    for line in lines:
        included = re.match(r"^<!--\s*include\s+(\S+)\s*-->$", line.strip())
        if not included:
            out.append(line)
            continue
        with open(os.path.join(folder, included.group(1)), encoding="utf-8") as f:
            for inner in f.read().splitlines():
                out.append("#" + inner if re.match(r"^#+\s", inner) else inner)
    return out


def markdown(lines):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^( {0,3})```", line)
        if fence:
            # A code block, indented four more than its fence (a fence in a
            # list item is indented as the item's text is).
            indent = fence.group(1)
            i += 1
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                code = lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip()
                out.append((indent + "    " + code).rstrip())
                i += 1
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows)
            continue
        heading = re.match(r"^(#+)\s+(.*)$", line)
        if heading:
            title = inline(heading.group(2))
            level = len(heading.group(1))
            if level == 1:
                out += [title.upper(), "=" * len(title)]
            else:
                out += [title, ("-" if level == 2 else "~") * len(title)]
            i += 1
            continue
        if line.startswith("<!--"):
            while i < len(lines) and "-->" not in lines[i]:
                i += 1
            i += 1
            continue
        out.append(inline(line))
        i += 1
    return out


def changelog(lines, version):
    """The [Unreleased] section's entries filed under the version being
    released, subsection by subsection."""
    def sections(lines):
        """[(heading or None, [(subheading or None, [lines])])]"""
        out = [(None, [(None, [])])]
        for line in lines:
            if line.startswith("## "):
                out.append((line, [(None, [])]))
            elif line.startswith("### "):
                out[-1][1].append((line, []))
            else:
                out[-1][1][-1][1].append(line)
        return out

    parts = sections(lines)
    unreleased = [p for p in parts if p[0] and p[0].strip().lower() == "## [unreleased]"]
    if not unreleased:
        return lines
    parts = [p for p in parts if p not in unreleased]
    own = [i for i, p in enumerate(parts) if p[0] and p[0].startswith(f"## [{version}]")]
    if own:
        heading, subs = parts[own[0]]
    else:
        heading, subs = f"## [{version}]", [(None, [""])]
    merged = {}
    order = []
    for sub, body in subs + [s for p in unreleased for s in p[1]]:
        body = [l for l in body]
        while body and not body[-1].strip():
            body.pop()
        if sub not in merged:
            merged[sub] = []
            order.append(sub)
        merged[sub] += [l for l in body if l.strip() or merged[sub]]
    new_subs = [(sub, merged[sub] + [""]) for sub in order if sub is None or merged[sub]]
    first = own[0] if own else 1
    if own:
        parts[first] = (heading, new_subs)
    else:
        parts.insert(first, (heading, new_subs))
    out = []
    for heading, subs in parts:
        if heading:
            out.append(heading)
        for sub, body in subs:
            if sub:
                out.append(sub)
            out += body
    return out


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--markdown", action="store_true")
    mode.add_argument("--verbatim", action="store_true")
    mode.add_argument("--changelog", action="store_true")
    parser.add_argument("--version", required=True)
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()

    with open(args.input, encoding="utf-8") as f:
        lines = f.read().replace("@VERSION@", args.version).splitlines()
    for number, line in enumerate(lines, 1):
        if any(ord(c) > 126 or (ord(c) < 32 and c != "\t") for c in line):
            sys.exit(f"{args.input}:{number}: not plain ASCII: {line!r}")
    if args.changelog:
        lines = changelog(lines, args.version)
    if args.markdown:
        lines = markdown(expand_includes(lines, os.path.dirname(os.path.abspath(args.input))))
    while lines and not lines[-1]:
        lines.pop()
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="ascii", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
