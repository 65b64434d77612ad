"""The example notebook executed in a Jupyter kernel as a person runs it:
no cell fails, and its outputs are the programs' (the picture's PNG is
veldran-snapshot's, byte for byte)."""

import base64
import shutil

import pytest

import veldran
from conftest import SOURCE

nbformat = pytest.importorskip("nbformat", reason="bash scripts/deps.sh test installs it")
nbclient = pytest.importorskip("nbclient", reason="bash scripts/deps.sh test installs it")
pytest.importorskip("ipykernel", reason="bash scripts/deps.sh test installs it")

NOTEBOOK = SOURCE / "examples" / "python" / "veldran.ipynb"


@pytest.fixture(scope="module")
def executed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("notebook")
    shutil.copy(NOTEBOOK, folder)
    notebook = nbformat.read(folder / NOTEBOOK.name, as_version=4)
    with pytest.MonkeyPatch.context() as patch:
        # The kernel's debugger says nothing of Debian's frozen modules.
        patch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
        nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                                resources={"metadata": {"path": str(folder)}}).execute()
    return [cell for cell in notebook.cells if cell.cell_type == "code"]


def outputs_of(cells, text):
    """The outputs of the one cell whose source holds `text`."""
    found = [cell for cell in cells if text in cell.source]
    assert len(found) == 1, text
    return found[0].outputs


def test_no_cell_fails(executed):
    for cell in executed:
        errors = [o for o in cell.outputs if o.output_type == "error"]
        assert not errors, f"{cell.source}\n{errors}"
        assert cell.execution_count is not None


def test_the_run_shows_the_snapshots_picture(executed, snapshot):
    shown = [o for o in outputs_of(executed, "veldran.run(base.replace(")
             if "image/png" in o.get("data", {})]
    assert len(shown) == 1
    expected = snapshot(veldran.Settings(PskOrder=8, NoiseLevel=40), 12345)[1]
    assert base64.b64decode(shown[0].data["image/png"]) == expected
    assert shown[0].data["text/plain"].startswith("<veldran.Run seed=12345 ")


def test_the_study_shows_its_table_and_the_plots_are_drawn(executed):
    outputs = outputs_of(executed, "study = veldran.study(")
    # In a kernel the study shows a bar without being asked, tqdm being there.
    bar = "".join(o.text for o in outputs if o.output_type == "stream")
    assert "study: 100%" in bar
    table = [o.data["text/html"] for o in outputs if "text/html" in o.get("data", {})]
    assert len(table) == 1 and table[0].startswith("<table><caption>veldran study")
    assert table[0].count("<tr>") == 1 + 21
    for text in ["for axis, x in zip(axes", "axis.scatter(plane"]:
        pictures = [o for o in outputs_of(executed, text) if "image/png" in o.get("data", {})]
        assert len(pictures) == 1
        assert base64.b64decode(pictures[0].data["image/png"])[:8] == b"\x89PNG\r\n\x1a\n"
    shown = outputs_of(executed, "first = next(")[0].data["text/plain"]
    assert shown.startswith("(<veldran.RunValues seed=") and shown.endswith("True)")


def test_the_chain_is_drawn_with_its_losses(executed):
    outputs = outputs_of(executed, "explain=True")
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(pictures) == 1
    assert base64.b64decode(pictures[0].data["image/png"])[:8] == b"\x89PNG\r\n\x1a\n"
    losses = [o.data["text/plain"] for o in outputs if "text/plain" in o.get("data", {})
              and "loss_db" in o.data["text/plain"]]
    assert len(losses) == 1
    for step in ["textbook", "shape", "mean", "rounding", "spec"]:
        assert step in losses[0]
