/*
 * Reads and writes JSON values through AtomicFile, and keeps a damaged file from being
 * overwritten. member() only looks and treats every problem as an absent value. load() hands a
 * file it cannot use to setAside(), which frees the path for a later save(). Parsing runs without
 * exceptions, so bad text comes back as a discarded value that has to be tested for.
 */
#include "core/support/JsonFile.h"

#include "core/support/Log.h"
#include "core/support/PrivateFolder.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace JsonFile {

namespace {

std::string compactTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const auto n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, n);
}

} // namespace

std::optional<nlohmann::json> member(const std::string& path, const std::string& key, std::size_t maxBytes)
{
    const auto bytes = AtomicFile::read(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    // Covers a failed parse too, as a discarded value is not an object.
    if (!json.is_object())
        return std::nullopt;
    const auto found = json.find(key);
    if (found == json.end())
        return std::nullopt;
    return std::move(*found);
}

std::optional<nlohmann::json> load(const std::string& path, std::size_t maxBytes)
{
    auto contents = AtomicFile::load(path, maxBytes);
    using State = AtomicFile::Contents::State;
    switch (contents.state) {
    case State::missing:
        return std::nullopt;
    case State::notRegular:
        Log::writeOnce("not regular\n" + path, path + " is not a regular file: read as missing");
        return std::nullopt;
    case State::tooLarge:
        setAside(path, "it is larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    case State::unreadable:
        setAside(path, "it cannot be read (" + contents.error.message() + ")");
        return std::nullopt;
    case State::ok:
        break;
    }
    auto json = nlohmann::json::parse(contents.bytes, nullptr, /*allow_exceptions=*/false);
    // Any valid JSON passes, even an array or null; the shape is for the caller to check.
    if (json.is_discarded()) {
        setAside(path, "it is not JSON");
        return std::nullopt;
    }
    return json;
}

void setAside(const std::string& path, std::string_view why)
{
    const std::string base = path + ".unreadable-" + compactTime(std::chrono::system_clock::now());
    std::string target = base;
    // The first try uses the plain name, the second adds "-2", and the last, with n at 99, adds
    // "-98".
    for (int n = 2; n < 100; ++n) {
        // Never over a file set aside earlier in the same second.
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        // link also refuses an existing target, so this way overwrites nothing either, and its
        // EEXIST leads to the next name.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) // a file system without it
            moved = ::link(path.c_str(), target.c_str()) == 0 ? ::unlink(path.c_str()) : -1;
        if (moved == 0) {
            Log::write(path + " was moved to " + target + ", as " + std::string(why));
            return;
        }
        // Only a taken name is worth another try; other errors would not go away with a new
        // suffix.
        if (errno != EEXIST)
            break;
        target = base + "-" + std::to_string(n);
    }
    Log::writeOnce("set aside\n" + path, path + " cannot be used, as " + std::string(why) + ", nor moved aside ("
                                             + std::strerror(errno) + "); it is left as it is");
}

Result<void, AtomicFile::Failure> save(const nlohmann::json& object, const std::string& path, std::string_view what)
{
    // The default handler would throw on bytes that are not UTF-8.
    const std::string bytes = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::filesystem::path file(path);
    // A bare file name has no folder to create.
    if (file.has_parent_path())
        (void)PrivateFolder::create(file.parent_path()); // a failure shows in the save
    return AtomicFile::save(file, bytes, what);
}

} // namespace JsonFile
