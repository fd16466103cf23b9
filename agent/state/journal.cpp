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

bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// The line in UTF-8; `text` is UTF-8 already.
std::string Stamped(JournalTopic topic, const std::string& text) {
  const platform::LocalDateTime now = platform::LocalNow();
  std::string line =
      platform::DateText(now) + " " + platform::TimeText(now) + " " + TopicWord(topic) + " ";
  line.reserve(line.size() + text.size() + kLineEnd.size());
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
  return line + kLineEnd;
}

// Set while lines are dropped because the journal can neither rotate nor
// begin anew; under JournalMutex.
bool dropping = false;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One journal line as the log viewer takes it: UTF-8, so that a local name
// in any script is shown whole. Journals of earlier versions were written in
// the service's code page: a line that is not UTF-8 is one of those,
// whatever file it is in.
std::string ForViewer(std::string line) {
  if (platform::IsUtf8(line)) return line;
  return platform::AnsiToLocal(line);
}

void AddLinesOf(const std::string& path, JournalTopic topic, std::vector<std::string>& lines) {
  std::string content;
  if (!platform::ReadWholeFile(path, content)) return;
  const std::string word = TopicWord(topic);
  const std::string agent = TopicWord(JournalTopic::kAgent);
  std::size_t start = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    const std::string_view rest =
        line.size() > kTopicColumn ? std::string_view(line).substr(kTopicColumn) : "";
    if (rest.starts_with(word) || rest.starts_with(agent))
      lines.push_back(ForViewer(std::move(line)));
  }
}

// A journal.log of an earlier version (the service's code page, no
// byte-order mark) becomes UTF-8 before the first line of this version is
// added to it, so that the file holds one encoding. Once per data folder and
// run; under JournalMutex.
void MakeUtf8(const std::string& path) {
  static std::string done_for;
  if (done_for == path) return;
  done_for = path;
  std::string content;
  if (!platform::ReadWholeFile(path, content) || content.empty()) return;
  const std::string_view start = platform::Utf8FileStart();
  std::string_view body = content;
  if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  const bool marked = start.empty() || content.starts_with(start);
  if (marked && platform::IsUtf8(body)) return;
  std::string converted(start);
  converted.reserve(content.size() + content.size() / 8);
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    end = end == std::string_view::npos ? body.size() : end + 1;
    const std::string_view line = body.substr(at, end - at);
    converted += platform::IsUtf8(line) ? std::string(line) : platform::AnsiToLocal(line);
    at = end;
  }
  platform::ReplaceFileWhole(path, converted);
}

}  // namespace

std::string WithoutKey(const std::string& service_text) {
  std::string text = service_text;
  if (!aConf) return text;
  const std::string key = platform::LocalToAnsi(aConf->r("key", "").Text());
  if (key.empty()) return text;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    // A key that begins or ends with a letter or digit stands alone only
    // where no other letter or digit joins it there.
    const bool alone_before = at == 0 || !IsWordByte(key.front()) || !IsWordByte(text[at - 1]);
    const bool alone_after =
        end == text.size() || !IsWordByte(key.back()) || !IsWordByte(text[end]);
    if (alone_before && alone_after) text.replace(at, key.size(), key.size(), '*');
  }
  return text;
}

void Journal(JournalTopic topic, const std::string& text) {
  JournalLocal(topic, platform::AnsiToLocal(text));
}

void JournalLocal(JournalTopic topic, const std::string& utf8_text) {
  JournalLocal(topic, std::vector<std::string>{utf8_text});
}

void JournalLocal(JournalTopic topic, const std::vector<std::string>& utf8_texts) {
  if (FILEPATH.empty() || utf8_texts.empty()) return;
  // One write and one flush for all: an answer of thousands of files would
  // otherwise wait for the disk thousands of times.
  std::string line;
  for (const std::string& text : utf8_texts) line += Stamped(topic, text);
  const std::string path = FILEPATH + kJournalName;
  const std::string older = FILEPATH + kOlderJournalName;
  const std::string_view file_start = platform::Utf8FileStart();
  std::lock_guard lock(JournalMutex());
  MakeUtf8(path);
  const std::optional<std::uint64_t> size = platform::FileSize(path);
  if (size && *size >= kJournalLimit && !platform::MoveFileOver(path, older)) {
    if (*size >= kJournalHardLimit) {
      if (dropping) return;
      const std::string anew = Stamped(
          JournalTopic::kAgent,
          platform::AnsiToLocal("Journal neu begonnen: [" + std::string(kOlderJournalName) +
                                "] lie\xDF sich nicht ersetzen; die " + std::to_string(*size) +
                                " Bytes von [" + kJournalName + "] sind verworfen"));
      if (platform::ReplaceFileWhole(path, std::string(file_start) + anew + line)) return;
      dropping = true;
      platform::AppendLine(
          path,
          Stamped(JournalTopic::kAgent,
                  platform::AnsiToLocal(
                      "Journal voll: weder [" + std::string(kOlderJournalName) + "] noch [" +
                      kJournalName +
                      "] lassen sich ersetzen; weitere Eintr\xE4ge werden verworfen, bis das "
                      "wieder geht")),
          kLineEnd, file_start);
      return;
    }
  }
  dropping = false;
  platform::AppendLine(path, line, kLineEnd, file_start);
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
