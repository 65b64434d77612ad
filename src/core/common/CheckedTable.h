#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/RangeViolation.h"

namespace veldran {

// A table indexed Low ... High, as the modem's tables are numbered (carriers
// from 1, samples from 1, harmonics from 1). Every access checks its index;
// a bad one is a RangeViolation naming the table. Entries start at zero.
template <typename T, int Low, int High>
class CheckedTable {
  static_assert(Low <= High);

 public:
  explicit constexpr CheckedTable(const char* name) : name_(name) {}

  T& operator[](int index) { return values_[Offset(index)]; }
  const T& operator[](int index) const { return values_[Offset(index)]; }

  // Entries first ... last as one span, both ends checked once.
  std::span<T> Entries(int first, int last) {
    if (first > last) {
      return {};
    }
    Offset(last);
    return {&values_[Offset(first)], static_cast<std::size_t>(last - first + 1)};
  }
  std::span<const T> Entries(int first, int last) const {
    if (first > last) {
      return {};
    }
    Offset(last);
    return {&values_[Offset(first)], static_cast<std::size_t>(last - first + 1)};
  }

  static constexpr int First() { return Low; }
  static constexpr int Last() { return High; }
  const char* Name() const { return name_; }

 private:
  std::size_t Offset(int index) const {
    if (index < Low || index > High) {
      ThrowIndexViolation(name_, "index", index, Low, High);
    }
    return static_cast<std::size_t>(index - Low);
  }

  const char* name_;
  std::array<T, High - Low + 1> values_{};
};

// A two-dimensional table, SpecRe[k][f] style: rows RowLow ... RowHigh,
// columns ColLow ... ColHigh, both indexes checked.
template <typename T, int RowLow, int RowHigh, int ColLow, int ColHigh>
class CheckedTable2D {
  static_assert(RowLow <= RowHigh && ColLow <= ColHigh);
  static constexpr int Columns = ColHigh - ColLow + 1;

 public:
  explicit constexpr CheckedTable2D(const char* name) : name_(name) {}

  T& At(int row, int column) { return values_[Offset(row, column)]; }
  const T& At(int row, int column) const { return values_[Offset(row, column)]; }

  void Fill(const T& value) { values_.fill(value); }
  const char* Name() const { return name_; }

 private:
  std::size_t Offset(int row, int column) const {
    if (row < RowLow || row > RowHigh) {
      ThrowIndexViolation(name_, "first index", row, RowLow, RowHigh);
    }
    if (column < ColLow || column > ColHigh) {
      ThrowIndexViolation(name_, "second index", column, ColLow, ColHigh);
    }
    return static_cast<std::size_t>((row - RowLow) * Columns + (column - ColLow));
  }

  const char* name_;
  std::array<T, (RowHigh - RowLow + 1) * Columns> values_{};
};

}  // namespace veldran
