/*
 * Turns the text of a sweep into whole numbers, or into a message that says why it is refused. The
 * separators choose the form: a colon makes a range, a comma a list, neither a single value.
 * Ranges and lists are cut into fields by Split, and every number goes through ReadNumber, whose
 * fault is then worded for the form at hand. Reading stops at the first fault, so a refusal has
 * one message and no values.
 */
#include "study/SweepList.h"

#include <algorithm>
#include <optional>

namespace veldran {
namespace {

bool AllDecimalDigits(std::string_view text) {
  // True for an empty text as well, which is why ReadNumber looks for that first. Signs, spaces
  // and decimal points fail.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a non-empty run of decimal digits, or nothing when it
// exceeds LargestSweepValue; leading zeros are allowed.
std::optional<int> SmallDecimal(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    // Checked after every digit, so a long run of digits is given up before value can grow far
    // beyond the bound; "007" gives 7.
    if (value > LargestSweepValue) {
      return std::nullopt;
    }
  }
  return value;
}

// Empty fields are kept, so "2,,8" gives three fields and "2," two, and the empty one can be named
// in the message. The fields are views into `text` and last only as long as its characters.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(begin));
      return fields;
    }
    fields.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

enum class NumberFault { None, Empty, NotDigits, TooLarge };

// The value counts only when fault is None; otherwise it is 0.
struct Number {
  int value = 0;
  NumberFault fault = NumberFault::None;
};

Number ReadNumber(std::string_view field) {
  if (field.empty()) {
    return {0, NumberFault::Empty};
  }
  // Must come before SmallDecimal, which subtracts '0' from each character without looking at it.
  if (!AllDecimalDigits(field)) {
    return {0, NumberFault::NotDigits};
  }
  const std::optional<int> value = SmallDecimal(field);
  if (!value) {
    return {0, NumberFault::TooLarge};
  }
  return {*value, NumberFault::None};
}

std::string AboveLargest() {
  return "above the largest value " + std::to_string(LargestSweepValue);
}

// What is wrong with a field of a range or a list, named like "the stop" or
// "item 2".
std::string FieldProblem(NumberFault fault, std::string_view name, std::string_view field) {
  switch (fault) {
    case NumberFault::Empty:
      return std::string(name) + " is empty";
    case NumberFault::NotDigits:
      return std::string(name) + " " + Quoted(field) + " is not written in decimal digits only";
    case NumberFault::TooLarge:
      // A field too large has already passed as digits only, so it is shown without quotes.
      return std::string(name) + " is " + std::string(field) + ", " + AboveLargest();
    case NumberFault::None:
      break;
  }
  return "";
}

SweepList Refused(std::string_view kind, std::string_view text, const std::string& problem) {
  return {{}, "bad " + std::string(kind) + " " + Quoted(text) + ": " + problem};
}

SweepList ParseRange(std::string_view text) {
  const std::vector<std::string_view> fields = Split(text, ':');
  if (fields.size() != 3) {
    return Refused("range", text, "a range has the three fields start:stop:step");
  }
  const char* const names[] = {"the start", "the stop", "the step"};
  Number numbers[3];
  for (int i = 0; i < 3; ++i) {
    numbers[i] = ReadNumber(fields[i]);
    if (numbers[i].fault != NumberFault::None) {
      return Refused("range", text, FieldProblem(numbers[i].fault, names[i], fields[i]));
    }
  }
  const Number& start = numbers[0];
  const Number& stop = numbers[1];
  const Number& step = numbers[2];
  // A step of 0 would keep the loop below from ever ending. A minus sign has already been refused
  // as not a digit.
  if (step.value < 1) {
    return Refused("range", text, "the step must be at least 1");
  }
  if (start.value > stop.value) {
    return Refused("range", text,
                   "the start " + std::to_string(start.value) + " is above the stop " +
                       std::to_string(stop.value));
  }
  SweepList sweep;
  // The stop is included only when the steps land on it: 0:99:3 ends at 99, but 0:10:4 gives 0, 4,
  // 8. A start equal to the stop gives one value.
  for (int value = start.value; value <= stop.value; value += step.value) {
    sweep.values.push_back(value);
  }
  return sweep;
}

SweepList ParseList(std::string_view text) {
  const std::vector<std::string_view> items = Split(text, ',');
  SweepList sweep;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = "item " + std::to_string(i + 1);
    const Number item = ReadNumber(items[i]);
    if (item.fault != NumberFault::None) {
      return Refused("list", text, FieldProblem(item.fault, name, items[i]));
    }
    // Compared as numbers, not as text, so "8,08" is refused too. Each accepted item adds exactly
    // one value, so a position in values is also the item's position: "2,4,2" names items 1 and 3.
    const auto earlier = std::find(sweep.values.begin(), sweep.values.end(), item.value);
    if (earlier != sweep.values.end()) {
      const std::size_t first = static_cast<std::size_t>(earlier - sweep.values.begin()) + 1;
      return Refused("list", text,
                     std::to_string(item.value) + " is given twice, as item " +
                         std::to_string(first) + " and as " + name);
    }
    sweep.values.push_back(item.value);
  }
  return sweep;
}

// Text with neither colon nor comma ends up here, so "-3" or "2 4" is refused as a bad value.
SweepList ParseSingle(std::string_view text) {
  const Number value = ReadNumber(text);
  switch (value.fault) {
    case NumberFault::None:
      break;
    case NumberFault::Empty:  // an empty text is refused before
    case NumberFault::NotDigits:
      return Refused("value", text, "only decimal digits are allowed");
    case NumberFault::TooLarge:
      return Refused("value", text, AboveLargest());
  }
  return {{value.value}, ""};
}

}  // namespace

SweepList ParseSweepList(std::string_view text) {
  if (text.empty()) {
    return {{}, "empty sweep: give a value (10), a list (2,4,8) or a range (0:99:3)"};
  }
  const bool range = text.find(':') != std::string_view::npos;
  const bool list = text.find(',') != std::string_view::npos;
  // Refused before either parser sees it: cut at its colons, "0:9:3,12" would be blamed on a step
  // of "3,12" instead of on the mixture.
  if (range && list) {
    return Refused("sweep", text, "a range and a list cannot be mixed");
  }
  if (range) {
    return ParseRange(text);
  }
  if (list) {
    return ParseList(text);
  }
  return ParseSingle(text);
}

}  // namespace veldran
