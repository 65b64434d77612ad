# The native layer of veldran; its public names are re-exported, with their
# types, by veldran/__init__.pyi.
from typing import Any, Callable, Iterable, List, Optional, Tuple

from . import Run as Run, Runs as Runs, Settings as Settings
from . import RangeError as RangeError, SettingsRefused as SettingsRefused
from . import (dpsk_symbol_error_rate as dpsk_symbol_error_rate, model_es_n0 as model_es_n0,
               model_es_n0_db as model_es_n0_db, seed_of_run as seed_of_run)

__version__: str
HARMONICS: Tuple[int, ...]

class _Study:
    seconds: float
    point_seconds: List[float]
    runs: int
    threads: int
    def to_json(self) -> str: ...
    def to_csv(self) -> str: ...

def _run(settings: Settings, seed: int) -> Run: ...
def _runs(settings: Settings, seeds: Iterable[int], threads: Optional[int], cores: int) -> Runs: ...
def _study(settings: Settings, sweeps: List[str], runs: int, min_errors: int, seed: int,
           threads: Optional[int], cores: int,
           progress: Optional[Callable[[int], Any]]) -> _Study: ...
def _narrow16(value: int) -> int: ...
