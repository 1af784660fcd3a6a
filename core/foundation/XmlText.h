#pragma once

#include <cstddef>
#include <string>

class TiXmlDocument;

namespace VO50 {

// What became of XML text handed to ParseXmlText.
enum class TXmlTextCheck {
    kParsed,             // given to the parser; the document tells whether it parsed
    kNotUtf8,            // refused: not well-formed UTF-8
    kTooDeep,            // refused: elements nested deeper than the limit
    kTooManyAttributes,  // refused: an element with more than kMaxXmlAttributes (logged)
};

// The deepest element nesting TinyXML is given: it parses nested elements
// recursively, so a hostile file could otherwise exhaust the stack.
constexpr int kMaxXmlDepth = 64;
// The most attributes one element may have: the parser checks each new one
// against all those before it, so the time grows with the square.
constexpr int kMaxXmlAttributes = 1024;

// Parses size bytes of XML text from outside (a file, an asset) into doc as
// UTF-8, after two checks that keep the parser inside its buffer and its
// stack: the text must be well-formed UTF-8 (the parser steps over a lead
// byte's whole sequence, so a sequence cut short would carry it past the
// end of the text), nested no deeper than maxDepth, and with no element of
// more than kMaxXmlAttributes attributes (refused with a log line). A
// numeric character reference that is no Unicode scalar value, or is zero,
// stays in the document as written (the parser would store invalid UTF-8 or
// cut the value there), with a log line. text may be null when size is 0. Any thread.
TXmlTextCheck ParseXmlText(TiXmlDocument& doc, const char* text, size_t size, int maxDepth = kMaxXmlDepth);

// True when every lead byte of the size bytes is followed by the
// continuation bytes its length asks for, no continuation byte stands
// alone, and no byte is 0xF8 or above. Zero bytes are allowed.
bool IsWellFormedUtf8(const char* text, size_t size);

// Nesting depth of the elements of an XML text, found the way the parser
// reads tags: comments, CDATA, declarations and quoted attribute values are
// skipped. -1 when the depth passes limit.
int XmlNestingDepth(const std::string& text, int limit);

}  // namespace VO50
