/*
 * Turns a sector map into one SVG text in two passes over the volumes. The first fixes each
 * volume's row geometry and top edge, and so the picture's height, which the opening tag needs;
 * the second writes the rows. For each span, lookOf finds colour, outline and name from the owner,
 * appendTitle words them and appendBlock cuts the run into one rectangle a row. The cursors into
 * spans and free runs carry on from one volume to the next, so both lists and the volumes have to
 * come in ascending order.
 */
#include "app/sector_map_svg.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "files/path_parts.h"

namespace Quendral {

namespace {

// A power of two, as the sectors a row are, so a sector's width is exact.
const uint32_t pictureWidth = 1024;
const uint32_t maximumRows = 512;
// Room for the title, at baseline 18, and the legend, whose swatches end at y 42.
const uint32_t headerHeight = 56;
const uint32_t volumeGap = 40;  // above each volume's rows: its label

// lookOf and appendLegend share the four fill colours, which keeps a block and its legend entry
// alike.
const char systemColour[] = "#404040";
const char udfColour[] = "#6b4c9a";
const char directoryColour[] = "#9a9a9a";
const char formerPlaceColour[] = "#d8d8d8";
const char separatorColour[] = "#ffffff";

// Text made safe inside an XML attribute or element: markup characters as
// references, control characters as '?', bytes past ASCII as the Latin-1
// characters they are in the image's names.
void appendEscaped(std::string& out, const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    uint8_t c = uint8_t(text[i]);
    char reference[12];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c < 0x20 || c == 0x7F) {
      // XML 1.0 bars most control characters even as references, so they are replaced; tabs and
      // line ends go the same way.
      out += '?';
    } else if (c >= 0x80) {
      // A raw byte such as 0xE9 would break the UTF-8 that the document declares; as a reference
      // the text stays ASCII.
      snprintf(reference, sizeof reference, "&#x%02X;", c);
      out += reference;
    } else {
      out += char(c);
    }
  }
}

void appendEscaped(std::string& out, const String& text) {
  appendEscaped(out, text.text(), text.getSize());
}

std::string number(double value) {
  char digits[32];
  // Four significant digits: 0.125 stays as it is, 960.125 is written as 960.1.
  snprintf(digits, sizeof digits, "%.4g", value);
  return digits;
}

std::string hex(uint64_t value) {
  char digits[24];
  snprintf(digits, sizeof digits, "0x%" PRIX64, value);
  return digits;
}

// The folder part of a path such as DATA\A.BIN: DATA\ (empty for the root).
String folderPart(const String& path) {
  String folder(path);
  folder.setLength(folderEnd(path));
  return folder;
}

// How a block is drawn and named.
struct BlockLook {
  std::string fill;
  const char* stroke;  // null: none
  String name;
  String state;    // "replaced", ... or empty
  uint64_t bytes;  // a file's size; 0 for the others
  bool file;
};

// The source tells which table the id indexes, and so where the path comes from; the kind then
// chooses colour and name. An id past its table, or a UDF source without a scan, leaves the path
// empty, and the block gets a general name.
BlockLook lookOf(const SectorMap& map, const SectorOwner& owner, const IsoFileTable& table,
                 const UdfScan* udf, const std::vector<uint8_t>& marks) {
  BlockLook look;
  look.stroke = nullptr;
  look.bytes = 0;
  look.file = owner.kind == ownerFile;
  String path;
  if (owner.source == namedByCatalogue && owner.id < table.getCount()) {
    const IsoFileEntry& entry = table.entry(owner.id);
    path = entry.path->pathText();
    look.bytes = entry.size;
    uint8_t mark = owner.id < marks.size() ? marks[owner.id] : uint8_t(fileUntouched);
    // Both tables are indexed by FileMark: fileGrown, 2, gives the red outline and the word grown.
    // The legend repeats these colours, so a change belongs in both places.
    static const char* const strokes[] = {nullptr, "#000000", "#e31a1c", "#1f78b4"};
    static const char* const states[] = {"", "replaced", "grown", "moved"};
    // A value past the tables' four entries leaves the file without outline or state.
    if (mark <= fileMoved) {
      look.stroke = strokes[mark];
      look.state.assign(states[mark]);
    }
  } else if (owner.source == namedByUdfFile && udf != nullptr && owner.id < udf->files.size()) {
    path = udf->files[owner.id].path;
  } else if (owner.source == namedByUdfDirectory && udf != nullptr &&
             owner.id < udf->directories.size()) {
    path = udf->directories[owner.id];
    if (path.getSize() == 0)
      path.assign("\\");
  } else if (owner.source == namedByLabel) {
    path = map.label(owner.id);
  }
  switch (owner.kind) {
    case ownerFile:
      // A file known by a non-empty label is a place that a moved file left, drawn in grey. The
      // others take their folder's colour, and one without a path takes the root's.
      look.fill = owner.source == namedByLabel && path.getSize() != 0
                      ? std::string(formerPlaceColour)
                      : folderColour(folderPart(path));
      look.name = path.getSize() != 0 ? path : String("a file of the Joliet or UDF tree only");
      // A file's path stands alone as its name; the kinds that break out of the switch get their
      // kind's name in front of the path.
      return look;
    case ownerDirectory:
    case ownerUdfDirectory:
      look.fill = directoryColour;
      break;
    case ownerUdfAnchor:
    case ownerUdfDescriptors:
    case ownerUdfIntegrity:
    case ownerUdfFileSet:
    case ownerUdfEntry:
      look.fill = udfColour;
      break;
    default:
      look.fill = systemColour;
      break;
  }
  look.name.assign(sectorOwnerName(owner.kind));
  if (path.getSize() != 0)
    look.name.append(" ").append(path);
  return look;
}

// The title of a block: its name, LBA and size in decimal sectors and hex
// bytes.
void appendTitle(std::string& out, const BlockLook& look, uint64_t first, uint64_t count) {
  out += "<title>";
  appendEscaped(out, look.name);
  out += ": LBA " + std::to_string(first) + " (" + hex(first * 2048) + "), " +
         std::to_string(count) + (count == 1 ? " sector (" : " sectors (") + hex(count * 2048) +
         " B)";
  // The byte size is the whole file's, while the sectors above count just the piece drawn, which
  // is shorter where a span is cut at a volume's edge.
  if (look.file && look.bytes != 0)
    out += ", " + std::to_string(look.bytes) + " B";
  if (look.state.getSize() != 0) {
    out += ", ";
    appendEscaped(out, look.state);
  }
  out += "</title>";
}

// The rectangles of the run [first, end) of a volume, one per row it
// touches, in a group that carries the title.
void appendBlock(std::string& out, uint64_t volumeFirst, uint32_t top, const MapGeometry& g,
                 uint64_t first, uint64_t end, const std::string& fill, const char* stroke,
                 const std::string& title) {
  // The title is finished markup from appendTitle and must not be escaped again.
  out += "<g>" + title;
  for (uint64_t at = first; at < end;) {
    uint64_t offset = at - volumeFirst;
    uint64_t row = offset / g.rowSectors;
    uint64_t column = offset % g.rowSectors;
    // The sectors left in this row, then cut to what the run has left: with 64 a row, a run from
    // 60 to 66 gives 4 sectors at column 60, then 2 at column 0 of the next row.
    uint64_t inRow = g.rowSectors - column;
    if (inRow > end - at)
      inRow = end - at;
    out += "<rect x=\"" + number(double(column) * g.sectorWidth) + "\" y=\"" +
           std::to_string(top + row * g.rowHeight) + "\" width=\"" +
           number(double(inRow) * g.sectorWidth) + "\" height=\"" + std::to_string(g.rowHeight) +
           "\" fill=\"" + fill + "\"";
    // This compares pointers, not text: the thin line needs the separatorColour array itself, and
    // another string with the same characters would be drawn 2 wide.
    if (stroke != nullptr)
      out += std::string(" stroke=\"") + stroke + "\" stroke-width=\"" +
             (stroke == separatorColour ? "1" : "2") + "\"";
    out += "/>";
    at += inRow;
  }
  out += "</g>\n";
}

// The texts are written unescaped, so they must hold no markup characters. The swatch for free
// sectors needs the pattern that drawSectorMap defines under the id free.
void appendLegend(std::string& out) {
  struct Item {
    const char* fill;
    const char* stroke;
    const char* text;
  } items[] = {
      {systemColour, nullptr, "system area, descriptors, path tables"},
      {udfColour, nullptr, "UDF structures"},
      {directoryColour, nullptr, "directories"},
      {"url(#free)", nullptr, "free"},
      {"#ffffff", "#000000", "replaced"},
      {"#ffffff", "#e31a1c", "grown"},
      {"#ffffff", "#1f78b4", "moved"},
      {formerPlaceColour, nullptr, "former place of a moved file"},
  };
  uint32_t x = 0;
  for (const Item& item : items) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"30\" width=\"12\" height=\"12\" fill=\"" +
           item.fill + "\"" +
           (item.stroke != nullptr ? std::string(" stroke=\"") + item.stroke + "\"" : "") +
           "/><text x=\"" + std::to_string(x + 16) +
           "\" y=\"41\" font-family=\"sans-serif\" font-size=\"11\">" + item.text + "</text>\n";
    // Text width is estimated at 6 pixels a character: "free" advances x by 16 + 24 + 12 = 52. The
    // eight items come to 890 of the picture's 1024 pixels, which bounds what can be added.
    x += 16 + uint32_t(std::string(item.text).size()) * 6 + 12;
  }
}

}  // namespace

MapGeometry mapGeometry(uint64_t sectors) {
  MapGeometry g;
  g.rowSectors = 64;
  // Rows are counted rounded up: 32769 sectors need 513 rows of 64, so they get 128 a row and 257
  // rows. The bound of 2^30 ends the doubling before 32 bits overflow.
  while ((sectors + g.rowSectors - 1) / g.rowSectors > maximumRows && g.rowSectors < (1u << 30))
    g.rowSectors *= 2;
  g.sectorWidth = double(pictureWidth) / g.rowSectors;
  g.rowHeight = 16;
  return g;
}

// An FNV-1a hash of the folder's bytes, so a folder has the same colour in every picture. The
// root's empty name keeps the starting value, whose remainder by 360 is 61, and comes out as
// #dcde5e.
std::string folderColour(const String& folder) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < folder.getSize(); i++)
    hash = (hash ^ uint8_t(folder.charAt(i))) * 16777619u;
  // A hue from the hash, at a saturation and lightness that keep the
  // outlines and the hatching readable.
  double hue = double(hash % 360) / 60.0;
  double chroma = 0.5, lightness = 0.62;
  // 120 divides 360, so this remainder follows the hue: at 90 degrees it gives 1.5, and x is 0.25.
  double x = chroma * (1 - std::fabs(double(hash % 120) / 60.0 - 1));  // hue's place in its pair
  double r = 0, g = 0, b = 0;
  // Each case is a sixth of the colour circle: the strongest channel takes chroma, the second x,
  // and the third stays 0.
  switch (int(hue)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  // Lifts the channels to between 0.37 and 0.87, which is 94 to 222 of 255: two hex digits each,
  // so the text fits its 8 bytes.
  double m = lightness - chroma / 2;
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", int((r + m) * 255 + 0.5), int((g + m) * 255 + 0.5),
           int((b + m) * 255 + 0.5));
  return text;
}

std::string drawSectorMap(const SectorMap& map, const IsoFileTable& table, const UdfScan* udf,
                          const std::vector<uint8_t>& marks, const String& title) {
  uint32_t height = headerHeight;
  std::vector<MapGeometry> geometries;
  std::vector<uint32_t> tops;
  for (uint32_t v = 0; v < map.volumeCount(); v++) {
    MapGeometry g = mapGeometry(map.volume(v).count);
    geometries.push_back(g);
    // The gap above the rows holds the label; the first volume's rows start at 56 + 40 = 96.
    tops.push_back(height + volumeGap);
    height +=
        volumeGap + uint32_t((map.volume(v).count + g.rowSectors - 1) / g.rowSectors) * g.rowHeight;
  }
  height += 8;
  std::string out;
  out.reserve(4096 + size_t(map.spanCount()) * 200);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(pictureWidth) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(pictureWidth) + " " + std::to_string(height) + "\">\n";
  out +=
      "<defs><pattern id=\"free\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffffff\"/>"
      "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#b0b0b0\" stroke-width=\"2\"/>"
      "</pattern></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<text x=\"0\" y=\"18\" font-family=\"sans-serif\" font-size=\"15\">";
  appendEscaped(out, title);
  out += "</text>\n";
  appendLegend(out);
  std::vector<SectorSpan> spans = map.spans();
  std::vector<SectorRun> free = map.freeRuns();
  size_t nextSpan = 0, nextFree = 0;
  for (uint32_t v = 0; v < map.volumeCount(); v++) {
    const SectorRun& volume = map.volume(v);
    const MapGeometry& g = geometries[v];
    uint64_t end = volume.first + volume.count;
    // The data attributes carry what the formula at MapGeometry needs, so a point in the picture
    // can be turned back into a sector.
    out += "<g class=\"volume\" data-first=\"" + std::to_string(volume.first) +
           "\" data-sectors=\"" + std::to_string(volume.count) + "\" data-top=\"" +
           std::to_string(tops[v]) + "\" data-row-sectors=\"" + std::to_string(g.rowSectors) +
           "\" data-sector-width=\"" + number(g.sectorWidth) + "\" data-row-height=\"" +
           std::to_string(g.rowHeight) + "\">\n";
    out += "<text x=\"0\" y=\"" + std::to_string(tops[v] - 8) +
           "\" font-family=\"sans-serif\" font-size=\"13\">" +
           (map.volumeCount() > 1 ? "Layer " + std::to_string(v) + ": " : std::string("Volume: ")) +
           "sectors " + std::to_string(volume.first) + " to " + std::to_string(end - 1) + ", " +
           std::to_string(g.rowSectors) + " a row</text>\n";
    while (nextSpan < spans.size() && spans[nextSpan].end <= volume.first)
      nextSpan++;
    for (; nextSpan < spans.size() && spans[nextSpan].first < end; nextSpan++) {
      const SectorSpan& span = spans[nextSpan];
      // A span across two volumes is cut at the border: 90 to 110 over volumes that meet at 100 is
      // drawn as 90 to 100 here and 100 to 110 in the next.
      uint64_t first = span.first < volume.first ? volume.first : span.first;
      uint64_t last = span.end > end ? end : span.end;
      BlockLook look = lookOf(map, span.owner, table, udf, marks);
      std::string titleText;
      appendTitle(titleText, look, first, last - first);
      // Files side by side of one folder keep a thin white edge between them.
      const char* stroke = look.stroke;
      // From 4 pixels a sector, that is up to 256 sectors a row; on narrower sectors the white
      // edge would hide much of a small file. A marked file keeps its own outline.
      if (stroke == nullptr && look.file && g.sectorWidth >= 4)
        stroke = separatorColour;
      appendBlock(out, volume.first, tops[v], g, first, last, look.fill, stroke, titleText);
    }
    if (nextSpan > 0 && spans[nextSpan - 1].end > end)
      nextSpan--;  // it goes on in the next volume
    // Free runs are drawn uncut, so each has to lie within one volume.
    for (; nextFree < free.size() && free[nextFree].first < end; nextFree++) {
      const SectorRun& run = free[nextFree];
      // The fill and stroke stay unset because appendTitle does not read them; appendBlock gets
      // the hatching directly.
      BlockLook look;
      look.name.assign("free");
      look.bytes = 0;
      look.file = false;
      std::string titleText;
      appendTitle(titleText, look, run.first, run.count);
      appendBlock(out, volume.first, tops[v], g, run.first, run.first + run.count, "url(#free)",
                  nullptr, titleText);
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace Quendral
