#!/usr/bin/env python3
"""Writes a text file of the release as Notepad reads it: CR LF line ends,
plain ASCII, @VERSION@ replaced by the pack's version.

  plain_text.py --verbatim --version V IN OUT   the file as it is
  plain_text.py --markdown --version V IN OUT   Markdown turned into text:
      headings underlined, tables aligned in columns, code blocks indented,
      `code`, **strong** and [links](target) shown as their words

Only the Markdown the manual uses is understood; anything else passes
through as it is written.
"""
import argparse
import os
import re
import sys


def inline(text):
    text = re.sub(r"\[([^\]]+)\]\((https?://[^)]+)\)", r"\1 (\2)", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"`([^`]+)`", r"\1", text)
    return text


def table(rows):
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows]
    header, body = cells[0], [r for r in cells[2:]]
    widths = [max(len(r[i]) if i < len(r) else 0 for r in [header] + body)
              for i in range(len(header))]
    def line(row):
        return "  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip()
    out = [line(header), "  ".join("-" * w for w in widths)]
    out += [line(r) for r in body]
    return out


def markdown(lines):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                out.append(("    " + lines[i]).rstrip())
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


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--markdown", action="store_true")
    mode.add_argument("--verbatim", action="store_true")
    parser.add_argument("--version", required=True)
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()

    with open(args.input, encoding="utf-8") as f:
        lines = f.read().replace("@VERSION@", args.version).splitlines()
    for number, line in enumerate(lines, 1):
        if any(ord(c) > 126 or (ord(c) < 32 and c != "\t") for c in line):
            sys.exit(f"{args.input}:{number}: not plain ASCII: {line!r}")
    if args.markdown:
        lines = markdown(lines)
    while lines and not lines[-1]:
        lines.pop()
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="ascii", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
