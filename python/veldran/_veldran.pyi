# The native layer of veldran; its public names are re-exported, with their
# types, by veldran/__init__.pyi.
from typing import Any, Callable, Dict, Iterable, List, Mapping, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import Run as Run, RunValues as RunValues, Runs as Runs, Settings as Settings
from . import RangeError as RangeError, SettingsRefused as SettingsRefused
from . import (dpsk_symbol_error_rate as dpsk_symbol_error_rate, model_es_n0 as model_es_n0,
               model_es_n0_db as model_es_n0_db, seed_of_run as seed_of_run)

__version__: str
HARMONICS: Tuple[int, ...]

class _Study:
    states: List[str]
    noise_names: List[str]
    detector_names: List[str]
    step_names: List[str]
    noise: str
    detector: str
    explain: bool
    seconds: Optional[float]
    point_seconds: List[float]
    runs: int
    threads: Optional[int]
    point_count: int
    partial: bool
    seed: int
    most_runs: int
    base: Settings
    swept: List[str]
    def to_json(self, reference: bool) -> str: ...
    def to_csv(self, reference: bool) -> str: ...
    def to_csv_long(self) -> str: ...
    def to_part(self) -> bytes: ...
    def columns(self, per: str, reference: bool) -> Dict[str, npt.NDArray[Any]]: ...

def _run(settings: Settings, seed: int, noise: Optional[str] = ...,
         detector: Optional[str] = ...) -> Run: ...
def _runs(settings: Settings, seeds: Iterable[int], threads: Optional[int],
          values: Union[None, str, Iterable[str]], out: Optional[Mapping[str, npt.NDArray[Any]]],
          cores: int, noise: Optional[str] = ..., detector: Optional[str] = ...) -> Runs: ...
def _study(settings: Settings, sweeps: List[str], runs: int, min_errors: int, seed: int,
           threads: Optional[int], cores: int, progress: Optional[Callable[[int, int], Any]],
           shard: Optional[Tuple[int, int]], noise: Optional[str] = ...,
           detector: Optional[str] = ..., explain: bool = ...,
           explain_at: Optional[float] = ...) -> _Study: ...
def _merge(parts: List[Any]) -> _Study: ...
def _narrow16(value: int) -> int: ...
