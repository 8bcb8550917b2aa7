#include "core/setup/SetupFile.h"

#include "core/support/AtomicFile.h"
#include "core/support/PrivateFolder.h"
#include "core/support/JsonFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

namespace SetupFile {

namespace {

constexpr const char* kWelcomedKey = "welcomed";
// The file this system writes is about 25 bytes. Anything far larger is not ours, and
// reading it whole at start-up could take seconds or exhaust memory (deep nesting).
constexpr std::uintmax_t kMaxBytes = 64 * 1024;

} // namespace

std::string defaultPath(const std::string& folder)
{
    return folder + "/setup.json";
}

bool loadWelcomed(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxBytes)
        return false;
    const auto found = JsonFile::member(path, kWelcomedKey);
    if (!found || !found->is_boolean())
        return false;
    return found->get<bool>();
}

void saveWelcomed(bool welcomed, const std::string& path)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        // A failure is left for the write to run into.
        (void)PrivateFolder::create(target.parent_path());
    nlohmann::json object;
    object[kWelcomedKey] = welcomed;
    (void)AtomicFile::write(target, object.dump(2) + "\n");
}

} // namespace SetupFile
