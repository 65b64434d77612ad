/*
 * Chooses a picture format by a file name's ending and judges from the bytes alone whether a
 * picture is whole. For a PNG the two ends are compared with fixed bytes. For an SVG whatever
 * precedes the first element is skipped, then the root's opening and the end of the text are
 * examined. What lies between is not parsed, and no state is kept between calls.
 */
#include "plot/Plot.h"

#include <algorithm>
#include <cctype>

namespace veldran {

namespace {

// Only the text is lowered, so the ending must be given in lower case. The cast keeps tolower
// defined for bytes above 127.
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) {
    return false;
  }
  const std::string_view tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

// Holds no zero byte, so its length of 8 comes from the literal. PngEnd begins with zeros and must
// be given its length of 12, or the view would be empty.
constexpr std::string_view PngSignature = "\x89PNG\r\n\x1a\n";
// The last chunk of every PNG: no data, type IEND, and its CRC.
constexpr std::string_view PngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
constexpr std::string_view XmlBlanks = " \t\r\n";

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(XmlBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The text from the first element on: an XML declaration, processing
// instructions, comments and a document type before it are passed over.
std::string_view FromFirstElement(std::string_view text) {
  if (StartsWith(text, "\xef\xbb\xbf")) {
    text.remove_prefix(3);
  }
  for (;;) {
    text = WithoutLeadingBlanks(text);
    std::string_view close;
    if (StartsWith(text, "<?")) {
      close = "?>";
    } else if (StartsWith(text, "<!--")) {
      close = "-->";
    } else if (StartsWith(text, "<!")) {
      // Must be tested after "<!--", because a comment may contain a '>' before its end.
      close = ">";
    } else {
      return text;
    }
    const std::size_t end = text.find(close);
    // A declaration or comment that never closes leaves no element, and the empty result fails
    // IsSvg.
    if (end == std::string_view::npos) {
      return {};
    }
    text.remove_prefix(end + close.size());
  }
}

bool IsSvg(std::string_view text) {
  const std::string_view root = FromFirstElement(text);
  // The character after "<svg" must end the name, or "<svgx>" would pass.
  const bool opens = StartsWith(root, "<svg") && root.size() > 4 &&
                     (XmlBlanks.find(root[4]) != std::string_view::npos || root[4] == '>');
  const std::size_t last = text.find_last_not_of(XmlBlanks);
  if (!opens || last == std::string_view::npos) {
    return false;
  }
  // Either the root holds the rest and closes at the end, or it is empty
  // (<svg .../>) and nothing follows it.
  const std::size_t rootEnd = root.find('>');
  // The check of opens puts any '>' at index 4 or later, so rootEnd - 1 is in range.
  const bool emptyRoot = rootEnd != std::string_view::npos && root[rootEnd - 1] == '/' &&
                         root.find_first_not_of(XmlBlanks, rootEnd + 1) == std::string_view::npos;
  return emptyRoot || text.substr(0, last + 1).ends_with("</svg>");
}

}  // namespace

std::optional<std::string> PictureRefusal(std::string_view bytes, PlotFormat format) {
  if (format == PlotFormat::Png) {
    if (!StartsWith(bytes, PngSignature)) {
      return std::string("not a PNG picture: it does not begin with the PNG signature");
    }
    // The size test asks for at least 8 + 12 = 20 bytes, so the signature and the end chunk cannot
    // overlap.
    if (bytes.size() < PngSignature.size() + PngEnd.size() || !bytes.ends_with(PngEnd)) {
      return std::string("not a whole PNG picture: it does not end with its IEND chunk");
    }
    return std::nullopt;
  }
  if (!IsSvg(bytes)) {
    return std::string("not an SVG picture: no svg root element from start to end");
  }
  return std::nullopt;
}

std::optional<PlotFormat> PlotFormatOf(std::string_view path) {
  if (EndsWithIgnoringCase(path, ".svg")) {
    return PlotFormat::Svg;
  }
  if (EndsWithIgnoringCase(path, ".png")) {
    return PlotFormat::Png;
  }
  return std::nullopt;
}

}  // namespace veldran
