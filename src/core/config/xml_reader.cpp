#include "config/xml_reader.h"

#include <fstream>
#include <iterator>

#include "util/text.h"

namespace tavrel {

namespace {

// Larger than any configuration file; beyond it the reader refuses instead of eating memory.
constexpr std::streamoff kMaxFileBytes = 64LL * 1024 * 1024;

constexpr std::size_t npos = std::u32string::npos;

bool IsTagNameStart(char32_t c) {
  return (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c > 0x60;
}

std::string Utf8(std::u32string_view text) { return EncodeUtf8(text); }

std::string Describe(const char* format, const std::string& a, std::size_t n) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += a;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(n);
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

bool IsDigit(char32_t c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Entity and character-reference decoding of an attribute value.
std::u32string DecodeAttributeValue(std::u32string_view v) {
  static const struct {
    std::u32string_view entity;
    char32_t character;
  } kEntities[] = {{U"&lt;", U'<'}, {U"&amp;", U'&'}, {U"&gt;", U'>'},
                   {U"&apos;", U'\''}, {U"&quot;", U'"'}};
  std::u32string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != U'&') {
      out.push_back(v[i]);
      continue;
    }
    bool done = false;
    for (const auto& e : kEntities) {
      if (v.substr(i, e.entity.size()) == e.entity) {
        out.push_back(e.character);
        i += e.entity.size() - 1;
        done = true;
        break;
      }
    }
    if (done) continue;
    if (i + 1 < v.size() && v[i + 1] == U'#') {
      const bool hex = i + 2 < v.size() && v[i + 2] == U'x';
      const std::size_t first = i + (hex ? 3 : 2);
      std::size_t semicolon = v.find(U';', first);
      if (semicolon != npos && semicolon <= i + 8 && semicolon > first) {
        char32_t code = 0;
        bool digits = true;
        for (std::size_t k = first; k < semicolon; ++k) {
          if (!IsDigit(v[k], hex)) {
            digits = false;
            break;
          }
          char32_t d = (v[k] <= '9') ? v[k] - '0' : ((v[k] | 0x20) - 'a' + 10);
          code = code * (hex ? 16 : 10) + d;
        }
        // A reference to no character (0, a surrogate, past U+10FFFF) stays as written.
        if (digits && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
          out.push_back(code);
          i = semicolon;
          continue;
        }
      }
    }
    out.push_back(v[i]);
  }
  return out;
}

}  // namespace

bool ReadFileAsText(const std::string& path, std::u32string* text, std::string* status) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileBytes) return false;
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes.data(), size)) return false;
  *text = DecodeUtf8(bytes);
  if (status) {
    *status = std::to_string(bytes.size()) + " bytes to " + std::to_string(text->size()) +
              " wide chars";
  }
  return true;
}

struct XmlDocument::Node {
  enum Kind { kEnd, kStartTag, kEmptyTag, kEndTag, kOther, kError, kUnterminated };
  Kind kind = kEnd;
  std::size_t start = 0;  // offset of '<' (or of the text)
  std::size_t next = 0;   // offset after the node
  std::string message;    // for errors
};

XmlDocument::Node XmlDocument::NextNode(std::size_t o) const {
  const std::u32string& t = m_text;
  const std::size_t n = t.size();
  Node node;
  node.start = o;
  if (o >= n) return node;
  auto at = [&](std::size_t i) -> char32_t { return i < n ? t[i] : 0; };
  auto unterminated = [&](const char* construct) {
    node.kind = Node::kUnterminated;
    node.message = Describe("%s at offset %d unterminated", construct, o);
    node.next = n;
    return node;
  };
  auto incorrect = [&](const char* what) {
    node.kind = Node::kError;
    node.message = Describe("Incorrect %s at offset %d", what, o);
    node.next = o + 1;  // the rest reads as text
    return node;
  };
  auto endingAt = [&](std::u32string_view terminator, std::size_t from, const char* construct) {
    std::size_t end = t.find(terminator, from);
    if (end == npos) return unterminated(construct);
    node.kind = Node::kOther;
    node.next = end + terminator.size();
    return node;
  };

  if (t[o] != U'<') {
    std::size_t lt = t.find(U'<', o);
    node.kind = Node::kOther;
    node.next = (lt == npos) ? n : lt;
    return node;
  }
  if (o + 1 >= n) return unterminated("tag");
  const char32_t c = t[o + 1];
  if (c == U'/') {
    std::size_t gt = t.find(U'>', o + 2);
    if (gt == npos) return unterminated("Element end tag");
    node.kind = Node::kEndTag;
    node.next = gt + 1;
    return node;
  }
  if (c == U'?') return endingAt(U"?>", o + 2, "Processing instruction");
  if (c == U'!') {
    const char32_t d = at(o + 2);
    if (o + 2 >= n) return unterminated("Doctype");
    if (d == U'-') {
      if (o + 3 >= n) return unterminated("Comment");
      if (at(o + 3) != U'-') return incorrect("comment tag");
      return endingAt(U"-->", o + 4, "Comment");
    }
    if (d == U'[') {
      if (o + 3 >= n) return unterminated("CDATA Section");
      if (at(o + 3) != U'C') return incorrect("tag");
      return endingAt(U"]]>", o + 4, "CDATA Section");
    }
    if (d == U'D') {
      for (std::size_t i = o + 2; i < n; ++i) {
        if (t[i] == U'<' && at(i + 1) == U'!') {
          std::size_t gt = t.find(U'>', i + 2);
          if (gt == npos) break;
          i = gt;
        } else if (t[i] == U'>') {
          node.kind = Node::kOther;
          node.next = i + 1;
          return node;
        }
      }
      return unterminated("Doctype");
    }
    if (d != U'E' && d != U'A' && d != U'N') return incorrect("! tag");
    return endingAt(U">", o + 2, "Doctype");
  }
  if (!IsTagNameStart(c)) return incorrect("tag name character");

  std::size_t nameEnd = o + 1;
  while (nameEnd < n && !IsBlank(t[nameEnd]) && t[nameEnd] != U'/' && t[nameEnd] != U'>') {
    ++nameEnd;
  }
  char32_t quote = 0;
  std::size_t gt = npos;
  for (std::size_t i = nameEnd; i < n; ++i) {
    if (quote) {
      if (t[i] == quote) quote = 0;
    } else if (t[i] == U'"' || t[i] == U'\'') {
      quote = t[i];
    } else if (t[i] == U'>') {
      gt = i;
      break;
    }
  }
  if (gt == npos) return unterminated("Element tag");
  bool empty = false;
  if (t[gt - 1] == U'/' && gt - 1 > o + 1) {
    const std::size_t slash = gt - 1;
    const char32_t before = t[slash - 1];
    empty = slash == nameEnd || IsBlank(before) || before == U'"' || before == U'\'';
  }
  node.kind = empty ? Node::kEmptyTag : Node::kStartTag;
  node.next = gt + 1;
  return node;
}

std::u32string XmlDocument::NameAt(std::size_t offset) const {
  std::size_t end = offset;
  while (end < m_text.size() && !IsBlank(m_text[end]) && m_text[end] != U'/' &&
         m_text[end] != U'>') {
    ++end;
  }
  return m_text.substr(offset, end - offset);
}

std::uint32_t XmlDocument::AppendChild(std::uint32_t parent, std::size_t start,
                                       std::size_t tagLength, int depth) {
  const auto index = static_cast<std::uint32_t>(m_elements.size());
  Element e;
  e.start = start;
  e.length = tagLength;
  e.startTagLength = tagLength;
  e.depth = depth;
  e.parent = parent;
  Element& p = m_elements[parent];
  if (p.lastChild) {
    e.prevSibling = p.lastChild;
    m_elements[p.lastChild].nextSibling = index;
  } else {
    p.firstChild = index;
  }
  p.lastChild = index;
  m_elements.push_back(e);
  return index;
}

// An element whose end tag is missing: its children become its following siblings.
void XmlDocument::EndImplicitly(std::uint32_t index) {
  Element& e = m_elements[index];
  e.endedImplicitly = true;
  if (!e.firstChild) return;
  const std::uint32_t first = e.firstChild, last = e.lastChild, after = e.nextSibling;
  for (std::uint32_t c = first; c; c = m_elements[c].nextSibling) m_elements[c].parent = e.parent;
  e.nextSibling = first;
  m_elements[first].prevSibling = index;
  m_elements[last].nextSibling = after;
  if (after) m_elements[after].prevSibling = last;
  else m_elements[e.parent].lastChild = last;
  e.firstChild = e.lastChild = 0;
}

void XmlDocument::SetError(const std::string& text) {
  m_illFormed = true;
  if (m_error.empty()) m_error = text;
}

bool XmlDocument::Parse(std::u32string text) {
  m_text = std::move(text);
  m_elements.assign(1, Element{});
  m_elements.reserve(m_text.size() / 64 + 8);
  m_error.clear();
  m_illFormed = false;
  m_parent = m_current = m_child = 0;
  if (m_text.empty()) {
    SetError("Empty document");
    return false;
  }

  std::vector<std::uint32_t> open;
  open.reserve(6);
  std::size_t offset = 0;
  for (;;) {
    Node node = NextNode(offset);
    if (node.kind == Node::kEnd) break;
    offset = node.next;
    switch (node.kind) {
      case Node::kStartTag:
      case Node::kEmptyTag: {
        const std::uint32_t parent = open.empty() ? 0 : open.back();
        const std::uint32_t index = AppendChild(parent, node.start, node.next - node.start,
                                                static_cast<int>(open.size()));
        if (node.kind == Node::kStartTag) open.push_back(index);
        break;
      }
      case Node::kEndTag: {
        const std::u32string name = NameAt(node.start + 2);
        std::size_t k = open.size();
        while (k > 0 && NameAt(m_elements[open[k - 1]].start + 1) != name) --k;
        if (k == 0) {
          SetError("No start tag for end tag '" + Utf8(name) + "' at offset " +
                   std::to_string(node.start));
          break;
        }
        if (k < open.size()) {
          const Element& top = m_elements[open.back()];
          SetError("End tag '" + Utf8(name) + "' at offset " + std::to_string(node.start + 1) +
                   " does not match start tag '" + Utf8(NameAt(top.start + 1)) + "' at offset " +
                   std::to_string(top.start));
          // Outermost first, so that each element's children move once.
          for (std::size_t j = k; j < open.size(); ++j) EndImplicitly(open[j]);
          open.resize(k);
        }
        Element& closed = m_elements[open.back()];
        closed.length = node.next - closed.start;
        closed.endTagLength = node.next - node.start;
        open.pop_back();
        break;
      }
      case Node::kError:
        SetError(node.message);
        m_elements[open.empty() ? 0 : open.back()].hasError = true;
        break;
      case Node::kUnterminated:
        SetError(node.message);
        m_elements[open.empty() ? 0 : open.back()].hasError = true;
        break;
      default:
        break;
    }
  }
  for (std::uint32_t index : open) {
    const Element& e = m_elements[index];
    SetError("Element '" + Utf8(NameAt(e.start + 1)) + "' at offset " + std::to_string(e.start) +
             " not ended");
    EndImplicitly(index);
  }

  const std::uint32_t root = m_elements[0].firstChild;
  if (!root) {
    m_illFormed = true;
    m_error = "No root element";
  } else if (m_elements[root].nextSibling) {
    m_illFormed = true;
    m_error = "Root element has sibling";
  }
  return !m_illFormed;
}

bool XmlDocument::FindElement(const std::string& name) {
  if (m_elements.size() <= 1) return false;
  const std::u32string wanted = DecodeUtf8(name);
  std::uint32_t candidate =
      m_current ? m_elements[m_current].nextSibling : m_elements[m_parent].firstChild;
  for (; candidate; candidate = m_elements[candidate].nextSibling) {
    const std::size_t begin = m_elements[candidate].start + 1;
    std::size_t end = begin;
    while (end < m_text.size() && !IsBlank(m_text[end]) &&
           std::u32string_view(U"<>=\\/?!").find(m_text[end]) == npos) {
      ++end;
    }
    const std::u32string_view elementName(m_text.data() + begin, end - begin);
    if (wanted.compare(0, elementName.size(), elementName) != 0 ||
        wanted.size() < elementName.size()) {
      continue;
    }
    const bool atEnd = wanted.size() == elementName.size() ||
                       std::u32string_view(U" =/[]").find(wanted[elementName.size()]) != npos;
    if (!atEnd) continue;
    m_current = candidate;
    m_parent = m_elements[candidate].parent;
    m_child = 0;
    return true;
  }
  return false;
}

bool XmlDocument::EnterElement() {
  if (!m_current) return false;
  m_parent = m_current;
  m_current = m_child = 0;
  return true;
}

std::string XmlDocument::ReadAttribute(const std::string& name) const {
  if (!m_current) return {};
  const Element& e = m_elements[m_current];
  const std::u32string wanted = DecodeUtf8(name);
  const std::u32string_view tag(m_text.data() + e.start, e.startTagLength);
  std::size_t i = 1 + NameAt(e.start + 1).size();

  auto skipBlanks = [&] {
    while (i < tag.size() && IsBlank(tag[i])) ++i;
  };
  // Reads the token at i: quoted, or unquoted up to one of `stops`.
  auto readToken = [&](std::u32string_view stops) {
    if (tag[i] == U'"' || tag[i] == U'\'') {
      const char32_t quote = tag[i++];
      const std::size_t end = std::min(tag.find(quote, i), tag.size());
      std::u32string_view value = tag.substr(i, end - i);
      i = std::min(end + 1, tag.size());
      return value;
    }
    const std::size_t begin = i;
    while (i < tag.size() && !IsBlank(tag[i]) && stops.find(tag[i]) == npos) ++i;
    return tag.substr(begin, i - begin);
  };

  for (;;) {
    skipBlanks();
    if (i >= tag.size() || tag[i] == U'/' || tag[i] == U'>' || tag[i] == U'?') return {};
    if (tag[i] == U'=') {  // a stray '=' names nothing
      ++i;
      continue;
    }
    const std::u32string_view token = readToken(U"=>/?");
    skipBlanks();
    std::u32string_view value = token;
    if (i < tag.size() && tag[i] == U'=') {
      ++i;
      skipBlanks();
      value = (i < tag.size()) ? readToken(U">") : std::u32string_view();
    }
    if (token == wanted) return Utf8(DecodeAttributeValue(value));
  }
}

std::string ReadCheckpointId(const std::string& path) {
  std::u32string text;
  if (!ReadFileAsText(path, &text)) return {};
  XmlDocument document;
  if (!document.Parse(std::move(text))) return {};
  if (!document.FindElement("config")) return {};
  document.EnterElement();
  if (!document.FindElement("checkpoint")) return {};
  return document.ReadAttribute("id");
}

}  // namespace tavrel
