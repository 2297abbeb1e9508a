#!/usr/bin/env python3
"""Checks the relative links of the repository's Markdown pages.

    doc_links_test.py SOURCE_DIR

The pages are every *.md at the top of SOURCE_DIR and under docs/, found
when the test runs, so a new page is checked without being named here. In
each page, outside code blocks and code spans:
  - a link or image ([text](target), ![alt](target), [label]: target, or an
    HTML href/src) whose target has no scheme must name a file or folder that
    exists, relative to the page (or to SOURCE_DIR with a leading "/");
  - its "#anchor", on a Markdown page (or alone, on the page itself), must be
    the anchor of one of that page's headings, made as GitHub makes it;
  - a repository path in a code span (`src/...`, `tools/...`, `tests/...` and
    the other top folders) must exist, or be a program named by its source's
    stem, so that a page never names a file that was moved or removed.
Prints every dead link with its page and line and exits 1 if there is one.
"""
import pathlib
import re
import sys
import urllib.parse

# The folders whose paths a page names in code spans.
REPOSITORY_FOLDERS = ("src", "tools", "tests", "docs", "cmake", "scripts", "res", "bench",
                      "analysis", "texts", ".ci")
# A code span that holds a pattern or a placeholder names no one file.
PATTERN_CHARACTERS = set("*?<>{}[]$|")

FENCE = re.compile(r"^\s*(```|~~~)")
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_LINK = re.compile(r"\b(?:href|src)\s*=\s*\"([^\"]*)\"")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)\s*=\s*\"([^\"]+)\"")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
ATX_HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def page_lines(text):
    """The page's lines as (number, line), code blocks blanked out."""
    inside = None
    for number, line in enumerate(text.split("\n"), start=1):
        fence = FENCE.match(line)
        if fence:
            if inside is None:
                inside = fence.group(1)
            elif fence.group(1) == inside:
                inside = None
            yield number, ""
            continue
        yield number, "" if inside else line


def heading_text(markdown):
    """A heading's text as rendered: links by their text, no code marks."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "")


def slug(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = heading_text(heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors_of(text):
    """Every anchor a page offers: its headings' (repeats numbered) and its own <a> anchors."""
    anchors = set()
    seen = {}
    previous = ""
    for _, line in page_lines(text):
        heading = None
        atx = ATX_HEADING.match(line)
        if atx:
            heading = atx.group(2)
        elif previous.strip() and re.match(r"^\s{0,3}(=+|-+)\s*$", line) and \
                not previous.lstrip().startswith(("-", "*", "|", ">")):
            heading = previous
        if heading is not None:
            base = slug(heading)
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else f"{base}-{count}")
        anchors.update(HTML_ANCHOR.findall(line))
        previous = line
    return anchors


def glob_escape(name):
    return re.sub(r"([*?\[])", r"[\1]", name)


def without_code_spans(line):
    return CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def link_targets(line):
    prose = without_code_spans(line)
    for pattern in (INLINE_LINK, REFERENCE_DEFINITION, HTML_LINK):
        for match in pattern.finditer(prose):
            yield match.group(1).strip("<>")


def named_paths(line):
    """Repository paths named in the line's code spans."""
    for match in CODE_SPAN.finditer(line):
        span = match.group(2).strip()
        if " " in span or PATTERN_CHARACTERS & set(span):
            continue
        if span.split("/", 1)[0] in REPOSITORY_FOLDERS and "/" in span:
            yield span


class Checker:
    def __init__(self, root):
        self.root = root
        self.anchor_cache = {}
        self.dead = []

    def anchors(self, page):
        if page not in self.anchor_cache:
            self.anchor_cache[page] = anchors_of(page.read_text(encoding="utf-8"))
        return self.anchor_cache[page]

    def report(self, page, number, what):
        self.dead.append(f"{page.relative_to(self.root)}:{number}: {what}")

    def check_link(self, page, number, target):
        if SCHEME.match(target):
            return
        path_part, _, anchor = target.partition("#")
        path_part = urllib.parse.unquote(path_part)
        if path_part == "":
            destination = page
        elif path_part.startswith("/"):
            destination = self.root / path_part.lstrip("/")
        else:
            destination = page.parent / path_part
        if not destination.exists():
            self.report(page, number, f"dead link {target}: no {path_part}")
            return
        if anchor and destination.is_file() and destination.suffix == ".md":
            if urllib.parse.unquote(anchor) not in self.anchors(destination):
                self.report(page, number, f"dead link {target}: no heading #{anchor}")

    def check_named_path(self, page, number, path):
        named = self.root / path.rstrip("/")
        # A program may be named by its source's stem (tools/stimuli/make_stimuli).
        if named.exists() or any(named.parent.glob(glob_escape(named.name) + ".*")):
            return
        self.report(page, number, f"names `{path}`, which does not exist")

    def check_page(self, page):
        for number, line in page_lines(page.read_text(encoding="utf-8")):
            for target in link_targets(line):
                self.check_link(page, number, target)
            for path in named_paths(line):
                self.check_named_path(page, number, path)


def pages_of(root):
    pages = sorted(root.glob("*.md"))
    pages += sorted((root / "docs").rglob("*.md"))
    return pages


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    checker = Checker(root)
    pages = pages_of(root)
    for page in pages:
        checker.check_page(page)
    for line in checker.dead:
        print(line)
    if checker.dead:
        print(f"{len(checker.dead)} dead link(s) in {len(pages)} page(s)")
        return 1
    print(f"{len(pages)} page(s), no dead links")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
