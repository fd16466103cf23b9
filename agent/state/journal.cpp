/*
 * Appends dated event lines to a log file and reads them back by topic. Journal flattens the text
 * to one line, masks the customer key, moves a full file aside and appends.
 * JournalLinesNewestFirst collects matching lines from the older file and then the current one,
 * and reverses them. Both sides depend on the same line layout, with the topic word at a fixed
 * column, and share one mutex for the files.
 */
#include "agent/state/journal.h"

#include <algorithm>
#include <mutex>

#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

const std::string kLineEnd = "\r\n";
// "dd.mm.yyyy hh:mm:ss " before the topic.
constexpr std::size_t kTopicColumn = 20;

// Padded to one width, so that the texts line up in the log viewer.
const char* TopicWord(JournalTopic topic) {
  switch (topic) {
    case JournalTopic::kDownload:
      return "Download";
    case JournalTopic::kUpload:
      return "Upload  ";
    case JournalTopic::kAgent:
      break;
  }
  return "Agent   ";
}

// The tick's thread writes exchanges, the main thread start and end.
std::mutex& JournalMutex() {
  static std::mutex m;
  return m;
}

// A service text might echo the key back; the journal must never hold it.
void MaskKey(std::string& line) {
  if (!aConf) return;
  // The settings hold local text, but the line is in the service's code page; unconverted, a key
  // with non-ASCII characters would not be found.
  const std::string key = platform::LocalToAnsi(aConf->r("key", "").Text());
  if (key.empty()) return;
  for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
    line.replace(at, key.size(), key.size(), '*');
  }
}

void AddLinesOf(const std::string& path, JournalTopic topic, std::vector<std::string>& lines) {
  std::string content;
  // A file that cannot be read adds no lines, which is normal for the older one before the first
  // changeover.
  if (!platform::ReadWholeFile(path, content)) return;
  const std::string word = TopicWord(topic);
  const std::string agent = TopicWord(JournalTopic::kAgent);
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    // A line too short to hold a topic gets an empty rest and matches neither word; substr alone
    // would throw for a position past its end.
    const std::string_view rest =
        line.size() > kTopicColumn ? std::string_view(line).substr(kTopicColumn) : "";
    if (rest.starts_with(word) || rest.starts_with(agent)) lines.push_back(std::move(line));
  }
}

}  // namespace

void Journal(JournalTopic topic, const std::string& text) {
  // Without a data folder the path would be relative to the working directory.
  if (FILEPATH.empty()) return;
  const platform::LocalDateTime now = platform::LocalNow();
  std::string line =
      platform::DateText(now) + " " + platform::TimeText(now) + " " + TopicWord(topic) + " ";
  line.reserve(line.size() + text.size() + kLineEnd.size());
  // Carries over from byte to byte, so "a\r\n\r\nb" becomes "a b".
  bool in_break = false;
  for (char c : text) {
    const bool is_break = c == '\r' || c == '\n';
    if (!is_break) {
      line += c;
    } else if (!in_break) {
      line += ' ';
    }
    in_break = is_break;
  }
  MaskKey(line);
  line += kLineEnd;

  const std::string path = FILEPATH + kJournalName;
  // Held over size check, move and append: otherwise two threads could both find the file full,
  // and the second move would replace the older file with the one just begun.
  std::lock_guard lock(JournalMutex());
  const std::optional<std::uint64_t> size = platform::FileSize(path);
  if (size && *size >= kJournalLimit) platform::MoveFileOver(path, FILEPATH + kOlderJournalName);
  platform::AppendLine(path, line, kLineEnd);
}

std::vector<std::string> JournalLinesNewestFirst(JournalTopic topic) {
  std::vector<std::string> lines;
  {
    // One lock for both reads: a changeover between them would make the moved lines vanish from
    // the result.
    std::lock_guard lock(JournalMutex());
    AddLinesOf(FILEPATH + kOlderJournalName, topic, lines);
    AddLinesOf(FILEPATH + kJournalName, topic, lines);
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace kovalo
