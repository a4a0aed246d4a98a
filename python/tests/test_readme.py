"""The README's Python example runs as shown."""

import contextlib
import io
import os
import re

import pytest

import kestrom
from conftest import SOURCE_DIR


def _readme_example():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        text = f.read()
    return re.search(r"## Python\n.*?```python\n(.*?)```", text, re.S).group(1)


def test_the_readme_example_runs(monkeypatch):
    code = _readme_example()
    try:
        kestrom._model._program()
    except RuntimeError:
        code = code[:code.index("model = kestrom.prepare")]  # no program: the array part only
    monkeypatch.chdir(SOURCE_DIR)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "README.md", "exec"), {})
    assert out.getvalue().startswith("11 basis functions\n")
    if "prepare" in code:
        assert "region" in out.getvalue().splitlines()[2]
