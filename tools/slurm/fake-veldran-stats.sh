#!/usr/bin/env bash
# Stand-in for veldran-stats with the same command line and the same promise
# about shards, so the Slurm scripts can be checked without the real program:
#
#   fake-veldran-stats.sh [--settings FILE] [--set ..] [--sweep ..] [--runs N] ...
#                         [--shard I/N] [--json FILE] [--csv FILE]
#   fake-veldran-stats.sh merge PART.json... [--json FILE] [--csv FILE]
#
# The "result" of a run is a hash of its arguments, as given (an argument
# split or joined on the way gives another hash), and of the settings file's
# bytes; --shard, --json, --csv, --threads, --checkpoint, --checkpoint-file
# and --resume are left out, as they do not change the counts.
#   --shard I/N --json F   writes the part {"part": I, "of": N, "arguments": "HASH"}
#   merge                  checks that the parts share HASH and N and are the
#                          parts 1 to N, each once, and writes the result
#   no --shard             writes the result directly, the same bytes as the
#                          merge of all parts
#   --check                parses the command line as above, writes nothing
# FAKE_VELDRAN_STATS_FAIL_SHARD=I makes shard I fail (exit 1), to watch a
# failed array task cancel the merge job.
set -euo pipefail

fail() {
  echo "fake-veldran-stats: $*" >&2
  exit 1
}

write_result() {
  local hash="$1" json="$2" csv="$3"
  [[ -z "$json" ]] || printf '{"arguments": "%s"}\n' "$hash" >"$json"
  [[ -z "$csv" ]] || printf 'arguments\n%s\n' "$hash" >"$csv"
}

run() {
  local shard="" json="" csv="" settings_bytes="" check=""
  local -a counted=()
  while (($#)); do
    case "$1" in
    --shard | --json | --csv | --threads | --settings | --checkpoint | --checkpoint-file | --resume)
      (($# >= 2)) || fail "$1 needs a value"
      ;;
    esac
    case "$1" in
    --shard) shard="$2" ;;
    --json) json="$2" ;;
    --csv) csv="$2" ;;
    --threads | --checkpoint | --checkpoint-file | --resume) ;;
    --check)
      check=1
      shift
      continue
      ;;
    --settings)
      settings_bytes="$(sha256sum <"$2")" || fail "cannot read settings file $2"
      counted+=("$1" "$2")
      ;;
    *)
      counted+=("$1")
      shift
      continue
      ;;
    esac
    shift 2
  done
  local hash
  hash="$( (printf '%s\0' "${counted[@]}" && echo "$settings_bytes") | sha256sum | cut -c1-16)"
  if [[ -n "$check" ]]; then
    echo "checked: nothing counted, no file written"
    return
  fi
  if [[ -z "$shard" ]]; then
    write_result "$hash" "$json" "$csv"
    return
  fi
  if ! [[ "$shard" =~ ^([0-9]+)/([0-9]+)$ ]] || ((BASH_REMATCH[1] < 1 || BASH_REMATCH[1] > BASH_REMATCH[2])); then
    fail "--shard wants I/N with 1 <= I <= N, not $shard"
  fi
  [[ -n "$json" ]] || fail "--shard needs --json for its part"
  [[ "${FAKE_VELDRAN_STATS_FAIL_SHARD:-}" != "${BASH_REMATCH[1]}" ]] || fail "shard $shard fails on request"
  printf '{"part": %d, "of": %d, "arguments": "%s"}\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "$hash" >"$json"
}

merge() {
  local json="" csv="" part line hash="" of=""
  local -A seen=()
  while (($#)); do
    case "$1" in
    --json | --csv)
      (($# >= 2)) || fail "$1 needs a value"
      if [[ "$1" == --json ]]; then json="$2"; else csv="$2"; fi
      shift 2
      continue
      ;;
    esac
    part="$1"
    shift
    line="$(cat -- "$part")" || fail "cannot read part $part"
    [[ "$line" =~ ^\{\"part\":\ ([0-9]+),\ \"of\":\ ([0-9]+),\ \"arguments\":\ \"([0-9a-f]+)\"\}$ ]] ||
      fail "$part is not a part"
    [[ -z "$hash" || ("$hash" == "${BASH_REMATCH[3]}" && "$of" == "${BASH_REMATCH[2]}") ]] ||
      fail "$part comes from another run"
    ((BASH_REMATCH[1] >= 1 && BASH_REMATCH[1] <= BASH_REMATCH[2])) || fail "$part has no valid number"
    [[ -z "${seen[${BASH_REMATCH[1]}]:-}" ]] || fail "part ${BASH_REMATCH[1]} given twice"
    hash="${BASH_REMATCH[3]}" of="${BASH_REMATCH[2]}" seen[${BASH_REMATCH[1]}]=1
  done
  [[ -n "$hash" ]] || fail "merge needs parts"
  ((${#seen[@]} == of)) || fail "merge got ${#seen[@]} of the $of parts"
  write_result "$hash" "$json" "$csv"
}

if [[ "${1:-}" == merge ]]; then
  shift
  merge "$@"
else
  run "$@"
fi
