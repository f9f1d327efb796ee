#include "app/hints.h"

#include <algorithm>
#include <cstdio>

#include "core/shown_path.h"
#include "error/messages.h"

namespace Quendral {

namespace {

// Near-name searches stop after this many name comparisons in one run: a
// host tree of another game must not make the plan slow.
const uint64_t comparisonBudget = 2000000;

// a to z made capitals, as the keys of the image files are.
std::string keyOf(const std::string& text) {
  std::string key = text;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  }
  return key;
}

// The image path of a hint: a control character (only a crafted image holds
// one) is shown as '?'.
std::string printable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
      c = '?';
  }
  return shown;
}

std::string stemOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

String updateSizesHint(uint64_t room, uint64_t hostSize) {
  if (hostSize > room) {
    // An empty record owns no sector to grow from, and no record holds a
    // size of 4 GiB.
    if (room == 0 || hostSize > 0xFFFFFFFFu)
      return String();
    return sentence(Message::checkGrowthHint);
  }
  return sentence(Message::updateSizesHint, decimal(room));
}

String keptSizeNote(uint64_t recorded) {
  return sentence(Message::keptSizeNote, decimal(recorded));
}

uint32_t nameDistance(const std::string& a, const std::string& b, uint32_t limit) {
  size_t n = a.size();
  size_t m = b.size();
  if ((n > m ? n - m : m - n) > limit)
    return limit + 1;
  // Three rows of the table: the one before the last, the last, this one.
  std::vector<uint32_t> before(m + 1), last(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; j++)
    last[j] = uint32_t(j);
  for (size_t i = 1; i <= n; i++) {
    row[0] = uint32_t(i);
    uint32_t smallest = row[0];
    for (size_t j = 1; j <= m; j++) {
      uint32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      uint32_t best = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, before[j - 2] + 1);
      row[j] = best;
      smallest = std::min(smallest, best);
    }
    if (smallest > limit)
      return limit + 1;
    before.swap(last);
    last.swap(row);
  }
  return std::min(last[m], limit + 1);
}

PlanHints::PlanHints(const RunObjects& run, const IsoFileTable& table)
    : table(table),
      looked(0),
      imageKnown(false),
      imageId(),
      imageInTree(false),
      indexed(false),
      budget(comparisonBudget) {
  imageKnown = Platform::fileId(run.imagePath.pathText().text(), &imageId);
}

String PlanHints::noteMissing(const String& relativePath, const String& hostPath) {
  looked++;
  std::string path = hostPath.text();
  std::string relative = relativePath.text();
  if (hostRoot.empty() && path.size() >= relative.size())
    hostRoot = path.substr(0, path.size() - relative.size());
  missing.push_back(path.substr(hostRoot.size()));
  Platform::DirectoryId id;
  if (imageKnown && !imageInTree && Platform::fileId(hostPath.text(), &id) &&
      Platform::sameId(id, imageId))
    imageInTree = true;
  return nearName(keyOf(relative));
}

void PlanHints::indexFolders() {
  indexed = true;
  for (uint32_t i = 0; i < table.getCount(); i++) {
    const char* text = table.entry(i).path->pathText().text();
    if (table.indexOf(text) != int32_t(i))
      continue;  // a further extent or volume of a path already listed
    std::string path = text;
    size_t separator = path.rfind('\\');
    std::string folder = separator == std::string::npos ? "" : keyOf(path.substr(0, separator + 1));
    folders[folder].push_back(i);
  }
}

String PlanHints::nearName(const std::string& key) {
  size_t separator = key.rfind('\\');
  std::string folder = separator == std::string::npos ? "" : key.substr(0, separator + 1);
  std::string name = key.substr(folder.size());
  if (!indexed)
    indexFolders();
  auto found = folders.find(folder);
  if (found == folders.end())
    return String();
  const std::string stem = stemOf(name);
  uint32_t bestScore = 4;
  int32_t best = -1;
  for (uint32_t index : found->second) {
    if (budget == 0)
      break;
    budget--;
    std::string path = table.entry(index).path->pathText().text();
    std::string candidate = keyOf(path.substr(folder.size()));
    uint32_t score = nameDistance(name, candidate, 2);
    if (score == 0 || (score > 2 && (stemOf(candidate) != stem || candidate == name)))
      continue;  // the same name, or nothing near it
    if (score > 2)
      score = 3;  // only the extension differs
    if (score < bestScore) {
      bestScore = score;
      best = int32_t(index);
    }
  }
  if (best < 0)
    return String();
  std::string path = table.entry(uint32_t(best)).path->pathText().text();
  return sentence(Message::didYouMeanHint, String(printable(path).c_str()));
}

String PlanHints::shownFolder(const RunObjects& run, const std::string& absolute) const {
  std::string start = run.logFolder.pathText().text();
  std::string folder = absolute;
  if (!start.empty() && folder.compare(0, start.size(), start) == 0)
    folder = folder.substr(start.size());
  if (folder.size() > 1 && folder.back() == '\\')
    folder.pop_back();
  if (folder.empty())
    folder = ".";
  return shownPath(String(folder.c_str()));
}

String PlanHints::folderHint(const RunObjects& run) const {
  if (missing.empty() || missing.size() * 2 <= looked || hostRoot.empty())
    return String();
  // One folder down: each missing path without its first folder.
  std::unordered_map<std::string, uint32_t> below;
  std::string bestBelow;
  uint32_t belowCount = 0;
  for (const std::string& relative : missing) {
    size_t separator = relative.find('\\');
    if (separator == std::string::npos)
      continue;
    if (table.indexOf(keyOf(relative.substr(separator + 1)).c_str()) < 0)
      continue;
    std::string first = relative.substr(0, separator + 1);
    uint32_t count = ++below[first];
    if (count > belowCount) {
      belowCount = count;
      bestBelow = first;
    }
  }
  // One folder up: each missing path below the host root's own name.
  std::string root = hostRoot.substr(0, hostRoot.size() - 1);
  size_t separator = root.rfind('\\');
  std::string parent;
  uint32_t aboveCount = 0;
  if (separator != std::string::npos && separator + 1 < root.size()) {
    parent = root.substr(0, separator + 1);
    std::string name = keyOf(root.substr(separator + 1)) + "\\";
    for (const std::string& relative : missing) {
      if (table.indexOf((name + keyOf(relative)).c_str()) >= 0)
        aboveCount++;
    }
  }
  std::string folder;
  if (belowCount * 2 >= missing.size() && belowCount >= aboveCount && belowCount > 0)
    folder = hostRoot + bestBelow;
  else if (aboveCount * 2 >= missing.size() && aboveCount > 0)
    folder = parent;
  if (!folder.empty()) {
    return sentence(Message::filesUnderFolderHint, shownFolder(run, folder));
  }
  if (imageInTree) {
    return sentence(Message::imageInHostFolderHint, run.imagePath.fileName().pathText());
  }
  return String();
}

}  // namespace Quendral
