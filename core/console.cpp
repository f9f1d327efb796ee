#include "core/console.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace Quendral {

// Constructed in this order before main and destroyed in the reverse order.
String lineBuffer;
String emptyString;

namespace {

// Latin-1 to code page 850. Bytes from 0x80 up without a counterpart map to 0.
struct Cp850Table {
  uint8_t map[256];

  Cp850Table() : map() {
    for (int i = 0; i < 0x80; i++) {
      map[i] = uint8_t(i);
    }
    static const uint8_t pairs[][2] = {
        {0xB0, 0xF8}, {0xB5, 0xE6}, {0xC0, 0xB7}, {0xC1, 0xB5}, {0xC2, 0xB6}, {0xC3, 0xC7},
        {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC7, 0x80}, {0xC8, 0xD4}, {0xC9, 0x90}, {0xCA, 0xD2},
        {0xCB, 0xD3}, {0xCC, 0xDE}, {0xCD, 0xD6}, {0xCE, 0xD7}, {0xCF, 0xD8}, {0xD9, 0xEB},
        {0xDA, 0xE9}, {0xDB, 0xEA}, {0xDC, 0x9A}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
        {0xE3, 0xC6}, {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A},
        {0xE9, 0x82}, {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C},
        {0xEF, 0x8B}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF5, 0xE4}, {0xF6, 0x94},
        {0xF9, 0x97}, {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81},
    };
    for (const auto& pair : pairs) {
      map[pair[0]] = pair[1];
    }
  }
};

// The code page 850 byte of a code point; '?' for one the code page lacks.
uint8_t toCp850(uint32_t codePoint) {
  static const Cp850Table table;
  uint8_t mapped = codePoint < 0x100 ? table.map[codePoint] : 0;
  return mapped != 0 || codePoint == 0 ? mapped : uint8_t('?');
}

bool isContinuation(uint8_t c) {
  return (c & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at p, and its byte count. A byte that
// starts no well-formed sequence (a Latin-1 text, a cut sequence, an
// overlong form, a surrogate) stands for itself as a Latin-1 character.
uint32_t decodeAt(const uint8_t* p, uint32_t& length) {
  uint8_t lead = p[0];
  length = 1;
  uint32_t count = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (count == 1) {
    return lead;
  }
  uint32_t codePoint = lead & (0x7F >> count);
  for (uint32_t i = 1; i < count; i++) {
    if (!isContinuation(p[i])) {
      return lead;  // also at the text's end: its zero is no continuation
    }
    codePoint = codePoint << 6 | (p[i] & 0x3F);
  }
  static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool wellFormed = codePoint >= smallest[count] && codePoint <= 0x10FFFF &&
                    (codePoint < 0xD800 || codePoint > 0xDFFF);
  if (!wellFormed) {
    return lead;
  }
  length = count;
  return codePoint;
}

}  // namespace

StringRef beginLine(const String& base, const char* text) {
  lineBuffer.assign(base);
  lineBuffer.append(text);
  return StringRef(lineBuffer);
}

String& beginLine(const String& base, const String& text) {
  lineBuffer.assign(base);
  return lineBuffer.append(text);
}

void print(StringRef line) {
  print(line.str().text());
}

void print(const String& line) {
  print(line.text());
}

void print(const char* text) {
  Platform::writeOutput(text, static_cast<uint32_t>(strlen(text)));
}

const char pausePrompt[] = "\nPress Enter to close.";

PauseKind pauseKind() {
  bool typing = Platform::inputIsConsole();
  bool reading = Platform::outputIsConsole();
  // Output sent to a file or a pipe: nobody sees a message to wait for.
  if (typing && !reading)
    return noPause;
  return typing && reading ? toldPause : quietPause;
}

void waitForKey() {
  fflush(stdout);
  PauseKind kind = pauseKind();
  if (kind == noPause)
    return;
  if (kind == toldPause)
    print(pausePrompt);
  getchar();
}

void printTranslated(StringRef line) {
  printTranslated(line.str().text());
}

void printTranslated(const String& line) {
  printTranslated(line.text());
}

void printTranslated(const char* text) {
  const char* at = text;
  while (*at != 0 && static_cast<uint8_t>(*at) < 0x80) {
    at++;
  }
  if (*at == 0) {
    print(text);
    return;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  uint32_t size = static_cast<uint32_t>(strlen(text));
  String copy;
  copy.setLength(size);  // one byte for each character: never longer
  uint32_t n = 0;
  for (uint32_t at = 0; at < size; n++) {
    uint32_t length = 1;
    uint32_t codePoint = decodeAt(bytes + at, length);
    copy.setCharAt(static_cast<char>(toCp850(codePoint)), n);
    at += length;
  }
  copy.setLength(n);
  print(copy);
}

}  // namespace Quendral
