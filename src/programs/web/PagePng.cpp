#include "web/PagePng.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace veldran {

namespace {

// The deflate format's alphabets (RFC 1951).
constexpr int Literals = 256;
constexpr int EndOfBlock = 256;
constexpr int LengthCodes = 29;
constexpr int LiteralLengthCodes = Literals + 1 + LengthCodes;  // 286
constexpr int DistanceCodes = 30;
constexpr int CodeLengthCodes = 19;
constexpr int LongestCode = 15;
constexpr int LongestCodeLengthCode = 7;
constexpr int ShortestMatch = 3;
constexpr int LongestMatch = 258;
constexpr int Repeat3To6 = 16;
constexpr int Zeros3To10 = 17;
constexpr int Zeros11To138 = 18;

constexpr std::array<std::uint8_t, LengthCodes> LengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, DistanceCodes> DistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, CodeLengthCodes> CodeLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which a dynamic block gives the code lengths' code lengths.
constexpr std::array<std::uint8_t, CodeLengthCodes> CodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The encoder's settings: symbols a block holds at most (its memory level
// 8 keeps 2^14 - 1), and the size of its output buffer, which is the size
// of every IDAT chunk but the last.
constexpr std::size_t BlockSymbols = (std::size_t{1} << 14) - 1;
constexpr std::size_t IdatSize = 8192;

// The heap of the tree builder: room for every node of the largest
// alphabet, its leaves at the bottom and the sorted nodes from the top.
constexpr int HeapSize = 2 * LiteralLengthCodes + 1;

// A length code (0 to 28) and the first match length it stands for.
struct LengthCode {
  int code;
  int base;
};

LengthCode LengthCodeOf(int length) {
  if (length == LongestMatch) {
    return {LengthCodes - 1, LongestMatch};  // its own code, no extra bits
  }
  int base = ShortestMatch;
  for (int code = 0; code < LengthCodes - 1; ++code) {
    const int next = base + (1 << LengthExtraBits[code]);
    if (length < next) {
      return {code, base};
    }
    base = next;
  }
  return {LengthCodes - 1, LongestMatch};
}

// Bits from the least significant up, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Put(std::uint32_t value, int length) {
    buffer_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += length;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }

  void Align() {
    if (count_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
    }
    buffer_ = 0;
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
};

// A Huffman code: each symbol's length and its bits, reversed for the
// least-significant-first packing.
struct HuffmanCode {
  std::vector<int> lengths;
  std::vector<std::uint32_t> bits;
  int largestSymbol = -1;  // the largest symbol with a code
};

void AssignBits(HuffmanCode& code) {
  std::array<int, LongestCode + 2> count{};
  for (int s = 0; s <= code.largestSymbol; ++s) {
    ++count[static_cast<std::size_t>(code.lengths[s])];
  }
  count[0] = 0;
  std::array<std::uint32_t, LongestCode + 2> next{};
  std::uint32_t first = 0;
  for (int bits = 1; bits <= LongestCode; ++bits) {
    first = (first + static_cast<std::uint32_t>(count[bits - 1])) << 1;
    next[bits] = first;
  }
  code.bits.assign(code.lengths.size(), 0);
  for (int s = 0; s <= code.largestSymbol; ++s) {
    const int length = code.lengths[s];
    if (length == 0) {
      continue;
    }
    std::uint32_t value = next[length]++;
    std::uint32_t reversed = 0;
    for (int b = 0; b < length; ++b, value >>= 1) {
      reversed = (reversed << 1) | (value & 1);
    }
    code.bits[s] = reversed;
  }
}

// What a code costs a block in bits: with this code (optimal), and with
// the fixed code (where the alphabet has one), each with the extra bits.
struct BlockCost {
  std::int64_t optimal = 0;
  std::int64_t fixed = 0;
};

// An alphabet's place in the block's cost: its extra bits from `extraBase`
// on, and its fixed code's lengths (none for the code lengths' alphabet).
struct Alphabet {
  const std::uint8_t* extraBits;
  int extraBase;
  const std::vector<int>* fixedLengths;
  int longest;
};

// Builds the length-limited Huffman code of the frequencies. Ties go to
// the node of lesser depth, a node made first is taken first among equals,
// and lengths beyond the limit are mended by moving leaves down from the
// deepest level with room; so the lengths are those of the native encoder,
// which the same bytes need.
class TreeBuilder {
 public:
  TreeBuilder(std::vector<std::uint32_t> frequencies, const Alphabet& alphabet, BlockCost& cost)
      : symbols_(static_cast<int>(frequencies.size())),
        frequency_(frequencies.begin(), frequencies.end()),
        alphabet_(alphabet),
        cost_(cost) {
    const std::size_t nodes = 2 * frequencies.size() + 1;
    frequency_.resize(nodes, 0);
    parent_.assign(nodes, 0);
    depth_.assign(nodes, 0);
    length_.assign(nodes, 0);
    heap_.assign(HeapSize, 0);
  }

  HuffmanCode Build() {
    int largest = -1;
    for (int s = 0; s < symbols_; ++s) {
      if (frequency_[s] != 0) {
        heap_[++heapLength_] = largest = s;
      }
    }
    // A code of at least two symbols: a lone or missing one is paired with
    // a symbol of frequency one, not counted in the cost.
    while (heapLength_ < 2) {
      const int node = largest < 2 ? ++largest : 0;
      heap_[++heapLength_] = node;
      frequency_[node] = 1;
      cost_.optimal -= 1;
      if (alphabet_.fixedLengths != nullptr) {
        cost_.fixed -= (*alphabet_.fixedLengths)[node];
      }
    }
    largest_ = largest;
    for (int k = heapLength_ / 2; k >= 1; --k) {
      SiftDown(k);
    }
    int node = symbols_;
    do {
      const int least = heap_[1];
      heap_[1] = heap_[heapLength_--];
      SiftDown(1);
      const int next = heap_[1];
      heap_[--heapTop_] = least;
      heap_[--heapTop_] = next;
      frequency_[node] = frequency_[least] + frequency_[next];
      depth_[node] = static_cast<std::uint8_t>(std::max(depth_[least], depth_[next]) + 1);
      parent_[least] = parent_[next] = node;
      heap_[1] = node++;
      SiftDown(1);
    } while (heapLength_ >= 2);
    heap_[--heapTop_] = heap_[1];
    AssignLengths();
    HuffmanCode code;
    code.lengths.assign(length_.begin(), length_.begin() + symbols_);
    for (int s = largest_ + 1; s < symbols_; ++s) {
      code.lengths[s] = 0;
    }
    code.largestSymbol = largest_;
    AssignBits(code);
    return code;
  }

 private:
  bool Smaller(int a, int b) const {
    return frequency_[a] < frequency_[b] ||
           (frequency_[a] == frequency_[b] && depth_[a] <= depth_[b]);
  }

  void SiftDown(int k) {
    const int moving = heap_[k];
    int child = k << 1;
    while (child <= heapLength_) {
      if (child < heapLength_ && Smaller(heap_[child + 1], heap_[child])) {
        ++child;
      }
      if (Smaller(moving, heap_[child])) {
        break;
      }
      heap_[k] = heap_[child];
      k = child;
      child <<= 1;
    }
    heap_[k] = moving;
  }

  std::int64_t ExtraBits(int symbol) const {
    return symbol >= alphabet_.extraBase ? alphabet_.extraBits[symbol - alphabet_.extraBase] : 0;
  }

  void AssignLengths() {
    std::array<int, LongestCode + 1> count{};
    const int longest = alphabet_.longest;
    int overflow = 0;
    length_[heap_[heapTop_]] = 0;
    int h = heapTop_ + 1;
    for (; h < HeapSize; ++h) {
      const int n = heap_[h];
      int bits = length_[parent_[n]] + 1;
      if (bits > longest) {
        bits = longest;
        ++overflow;
      }
      length_[n] = bits;
      if (n > largest_) {
        continue;  // an inner node
      }
      ++count[bits];
      const std::int64_t f = frequency_[n];
      cost_.optimal += f * (bits + ExtraBits(n));
      if (alphabet_.fixedLengths != nullptr) {
        cost_.fixed += f * ((*alphabet_.fixedLengths)[n] + ExtraBits(n));
      }
    }
    if (overflow == 0) {
      return;
    }
    do {
      int bits = longest - 1;
      while (count[bits] == 0) {
        --bits;
      }
      --count[bits];
      count[bits + 1] += 2;
      --count[longest];
      overflow -= 2;
    } while (overflow > 0);
    for (int bits = longest; bits != 0; --bits) {
      for (int n = count[bits]; n != 0;) {
        const int m = heap_[--h];
        if (m > largest_) {
          continue;
        }
        if (length_[m] != bits) {
          cost_.optimal += (static_cast<std::int64_t>(bits) - length_[m]) * frequency_[m];
          length_[m] = bits;
        }
        --n;
      }
    }
  }

  int symbols_;
  std::vector<std::int64_t> frequency_;
  std::vector<int> parent_;
  std::vector<std::uint8_t> depth_;
  std::vector<int> length_;
  std::vector<int> heap_;
  int heapLength_ = 0;
  int heapTop_ = HeapSize;
  int largest_ = -1;
  const Alphabet& alphabet_;
  BlockCost& cost_;
};

// The run-lengths of code lengths a dynamic block sends its two codes by:
// a length, a repeat of the last (16), or a run of zeros (17, 18), each
// with its extra bits. `visit(symbol, extra, extraBits)` sees them in order.
template <typename Visit>
void CodeLengthRuns(const HuffmanCode& code, Visit visit) {
  const int last = code.largestSymbol;
  int previous = -1;
  int next = code.lengths[0];
  int count = 0;
  int most = next == 0 ? 138 : 7;
  int least = next == 0 ? 3 : 4;
  for (int n = 0; n <= last; ++n) {
    const int current = next;
    next = n + 1 <= last ? code.lengths[n + 1] : -1;
    if (++count < most && current == next) {
      continue;
    }
    if (count < least) {
      for (; count != 0; --count) {
        visit(current, 0, 0);
      }
    } else if (current != 0) {
      if (current != previous) {
        visit(current, 0, 0);
        --count;
      }
      visit(Repeat3To6, count - 3, 2);
    } else if (count <= 10) {
      visit(Zeros3To10, count - 3, 3);
    } else {
      visit(Zeros11To138, count - 11, 7);
    }
    count = 0;
    previous = current;
    if (next == 0) {
      most = 138;
      least = 3;
    } else if (current == next) {
      most = 6;
      least = 3;
    } else {
      most = 7;
      least = 4;
    }
  }
}

// A deflate symbol: a literal byte, or a match of `length` at distance 1.
struct Symbol {
  std::uint8_t literal;
  std::uint16_t length;  // 0: a literal
};

// The data as greedy run-length matching sees it: at each place, a run
// of at least three copies of the byte before it is one match (at most
// 258 long), anything else a literal.
std::vector<Symbol> RunLengthSymbols(const std::vector<std::uint8_t>& data) {
  std::vector<Symbol> symbols;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 0;
    if (i > 0 && data.size() - i >= ShortestMatch) {
      const std::uint8_t before = data[i - 1];
      while (run < LongestMatch && i + run < data.size() && data[i + run] == before) {
        ++run;
      }
    }
    if (run >= ShortestMatch) {
      symbols.push_back({0, static_cast<std::uint16_t>(run)});
      i += run;
    } else {
      symbols.push_back({data[i], 0});
      ++i;
    }
  }
  return symbols;
}

const std::vector<int>& FixedLiteralLengths() {
  static const std::vector<int> lengths = [] {
    std::vector<int> l(Literals + 32);
    for (int s = 0; s < static_cast<int>(l.size()); ++s) {
      l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    return l;
  }();
  return lengths;
}

const std::vector<int>& FixedDistanceLengths() {
  static const std::vector<int> lengths(DistanceCodes, 5);
  return lengths;
}

HuffmanCode FixedCode(const std::vector<int>& lengths) {
  HuffmanCode code;
  code.lengths = lengths;
  code.largestSymbol = static_cast<int>(lengths.size()) - 1;
  AssignBits(code);
  return code;
}

void PutSymbols(BitWriter& bits, const Symbol* symbols, std::size_t count,
                const HuffmanCode& literals, const HuffmanCode& distances) {
  for (std::size_t i = 0; i < count; ++i) {
    const Symbol& symbol = symbols[i];
    if (symbol.length == 0) {
      bits.Put(literals.bits[symbol.literal], literals.lengths[symbol.literal]);
      continue;
    }
    const LengthCode length = LengthCodeOf(symbol.length);
    const int code = Literals + 1 + length.code;
    bits.Put(literals.bits[code], literals.lengths[code]);
    if (LengthExtraBits[length.code] != 0) {
      bits.Put(static_cast<std::uint32_t>(symbol.length - length.base),
               LengthExtraBits[length.code]);
    }
    bits.Put(distances.bits[0], distances.lengths[0]);  // distance 1, code 0
  }
  bits.Put(literals.bits[EndOfBlock], literals.lengths[EndOfBlock]);
}

// One block of `count` symbols, with the fixed codes or with codes of its
// own, whichever is shorter (the fixed on a tie). A block of colour
// indices is never stored as it is: with the fixed code a colour takes 8
// bits and a match at most 6 a byte, so the fixed block is at most the
// stored block's size, and a stored block is taken only when shorter by 4
// bytes or more.
void PutBlock(BitWriter& bits, const Symbol* symbols, std::size_t count, bool last) {
  std::vector<std::uint32_t> literalFrequency(LiteralLengthCodes, 0);
  std::vector<std::uint32_t> distanceFrequency(DistanceCodes, 0);
  literalFrequency[EndOfBlock] = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (symbols[i].length == 0) {
      ++literalFrequency[symbols[i].literal];
    } else {
      ++literalFrequency[Literals + 1 + LengthCodeOf(symbols[i].length).code];
      ++distanceFrequency[0];
    }
  }
  BlockCost cost;
  const Alphabet literalAlphabet{LengthExtraBits.data(), Literals + 1, &FixedLiteralLengths(),
                                 LongestCode};
  const Alphabet distanceAlphabet{DistanceExtraBits.data(), 0, &FixedDistanceLengths(),
                                  LongestCode};
  const HuffmanCode literals = TreeBuilder(literalFrequency, literalAlphabet, cost).Build();
  const HuffmanCode distances = TreeBuilder(distanceFrequency, distanceAlphabet, cost).Build();
  std::vector<std::uint32_t> lengthFrequency(CodeLengthCodes, 0);
  const auto tally = [&lengthFrequency](int symbol, int, int) { ++lengthFrequency[symbol]; };
  CodeLengthRuns(literals, tally);
  CodeLengthRuns(distances, tally);
  const Alphabet lengthAlphabet{CodeLengthExtraBits.data(), 0, nullptr, LongestCodeLengthCode};
  const HuffmanCode lengthCode = TreeBuilder(lengthFrequency, lengthAlphabet, cost).Build();
  int lengthsSent = CodeLengthCodes - 1;
  for (; lengthsSent >= 3; --lengthsSent) {
    if (lengthCode.lengths[CodeLengthOrder[lengthsSent]] != 0) {
      break;
    }
  }
  cost.optimal += 3 * (static_cast<std::int64_t>(lengthsSent) + 1) + 5 + 5 + 4;
  // Compared in whole bytes, the block's 3 header bits in both.
  const std::int64_t ownBytes = (cost.optimal + 3 + 7) >> 3;
  const std::int64_t fixedBytes = (cost.fixed + 3 + 7) >> 3;
  const std::uint32_t lastBit = last ? 1 : 0;
  if (fixedBytes <= ownBytes) {
    bits.Put((1 << 1) + lastBit, 3);
    static const HuffmanCode fixedLiterals = FixedCode(FixedLiteralLengths());
    static const HuffmanCode fixedDistances = FixedCode(FixedDistanceLengths());
    PutSymbols(bits, symbols, count, fixedLiterals, fixedDistances);
  } else {
    bits.Put((2 << 1) + lastBit, 3);
    bits.Put(static_cast<std::uint32_t>(literals.largestSymbol + 1 - 257), 5);
    bits.Put(static_cast<std::uint32_t>(distances.largestSymbol + 1 - 1), 5);
    bits.Put(static_cast<std::uint32_t>(lengthsSent + 1 - 4), 4);
    for (int rank = 0; rank <= lengthsSent; ++rank) {
      bits.Put(static_cast<std::uint32_t>(lengthCode.lengths[CodeLengthOrder[rank]]), 3);
    }
    const auto send = [&bits, &lengthCode](int symbol, int extra, int extraBits) {
      bits.Put(lengthCode.bits[symbol], lengthCode.lengths[symbol]);
      if (extraBits != 0) {
        bits.Put(static_cast<std::uint32_t>(extra), extraBits);
      }
    };
    CodeLengthRuns(literals, send);
    CodeLengthRuns(distances, send);
    PutSymbols(bits, symbols, count, literals, distances);
  }
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// The zlib stream: its header (window of 32 KiB, the fastest-level flag
// the run-length strategy sets), the blocks, the Adler-32 of the data.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  BitWriter bits(out);
  const std::vector<Symbol> symbols = RunLengthSymbols(data);
  std::size_t first = 0;
  // A full block is sent as soon as it fills, and the last block after
  // the data ends, empty when the data ended with a full block.
  for (;;) {
    const std::size_t count = std::min(BlockSymbols, symbols.size() - first);
    const bool last = count < BlockSymbols;
    PutBlock(bits, symbols.data() + first, count, last);
    first += count;
    if (last) {
      break;
    }
  }
  bits.Align();
  const std::uint32_t adler = Adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  }
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFU;
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(word >> shift));
  }
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
              std::size_t size) {
  PutWord(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutWord(out, Crc32(out.data() + start, size + 4));
}

}  // namespace

std::vector<std::uint8_t> PagePng(const Framebuffer& screen,
                                  const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutWord(header, Framebuffer::Width);
  PutWord(header, Framebuffer::Height);
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  std::vector<std::uint8_t> palette;
  for (const Rgb& colour : screen.ShownPalette()) {
    palette.insert(palette.end(), {colour.r, colour.g, colour.b});
  }
  PutChunk(out, "PLTE", palette.data(), palette.size());
  for (const auto& [keyword, text] : texts) {
    std::vector<std::uint8_t> chunk(keyword.begin(), keyword.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), text.begin(), text.end());
    PutChunk(out, "tEXt", chunk.data(), chunk.size());
  }
  // Each row unfiltered: filter type 0, then its palette indices.
  std::vector<std::uint8_t> rows;
  rows.reserve(static_cast<std::size_t>(Framebuffer::Height) * (Framebuffer::Width + 1));
  const std::vector<std::uint8_t>& pixels = screen.Pixels();
  for (int y = 0; y < Framebuffer::Height; ++y) {
    rows.push_back(0);
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * Framebuffer::Width;
    rows.insert(rows.end(), row, row + Framebuffer::Width);
  }
  const std::vector<std::uint8_t> stream = ZlibStream(rows);
  for (std::size_t at = 0; at < stream.size(); at += IdatSize) {
    PutChunk(out, "IDAT", stream.data() + at, std::min(IdatSize, stream.size() - at));
  }
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace veldran
