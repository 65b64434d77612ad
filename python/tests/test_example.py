"""The example draws its picture."""

import subprocess
import sys

from conftest import SOURCE


def test_error_rate_example_writes_a_png(tmp_path):
    picture = tmp_path / "rate.png"
    done = subprocess.run([sys.executable, str(SOURCE / "examples" / "python" / "error_rate.py"),
                           str(picture), "--runs", "2048"], capture_output=True, timeout=300,
                          stdin=subprocess.DEVNULL, check=False)
    assert done.returncode == 0, done.stderr.decode()
    data = picture.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 20_000
    assert b"runs in" in done.stderr
