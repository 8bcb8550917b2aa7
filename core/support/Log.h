#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The one logging helper. Log::write puts "sorvane: " and the message on standard
// error at once, on the caller's thread, and queues a time-stamped copy for
// "sorvane.log" in the support folder, appended on a thread of its own
// ("sorvane.log") so no caller waits for the disk. The file is emptied once it has
// grown past 200000 bytes, before the next line. Never fails: file errors lose the
// file line only. Callable from any thread.
//
// The support folder comes from the provider set at start-up, asked afresh for every
// line on the caller's thread; until one is set, lines go to standard error only.
namespace Log {

using FolderProvider = std::function<std::string()>;

inline constexpr std::uintmax_t kMaxFileBytes = 200000;

void setFolder(FolderProvider provider);

void write(std::string_view message);

// Writes the message like write() the first time `kind` is given in this run, and
// nothing after that: for failures that would otherwise repeat on every attempt.
// Returns whether it wrote.
bool writeOnce(std::string_view kind, std::string_view message);

// True while an entry named "diagnose" exists in the support folder (links
// followed); asked afresh on every call. Diagnostic lines are written only then.
[[nodiscard]] bool isDiagnosing();

// Writes the message like write() when isDiagnosing().
void diagnose(std::string_view message);

// Waits until every queued file line is written, at most `timeout`; true when the
// queue is empty.
bool drain(std::chrono::milliseconds timeout);

// For the exit, after the event loop has ended: drains the queue as drain() does and
// then ends and joins the log thread; lines written after that go to the file on the
// caller's thread. False, leaving the thread be, when the queue did not empty in time
// (a disk that does not answer).
bool finish(std::chrono::milliseconds timeout);

// The file step, run on the log thread: appends `line` and a newline to
// folder + "/sorvane.log" (folder made 0700, file kept 0600, emptied first when
// larger than kMaxFileBytes). Exposed for tests; failures are swallowed. The file is
// never reached through a link, and only a regular file in a private folder is
// written: anything else is said once on standard error and the line is dropped.
void appendToFile(const std::string& folder, std::string_view line);

// The ISO 8601 internet date-time in UTC with whole seconds: 2026-03-05T14:07:09Z.
[[nodiscard]] std::string timestamp(std::chrono::system_clock::time_point time);

} // namespace Log
