#include "core/setup/SetupFile.h"

#include "core/support/AtomicFile.h"
#include "core/support/PrivateFolder.h"
#include "core/support/JsonFile.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>

namespace SetupFile {

namespace {

constexpr const char* kWelcomedKey = "welcomed";
// The file this system writes is about 25 bytes. Anything far larger is not ours, and
// reading it whole at start-up could take seconds or exhaust memory (deep nesting).
constexpr std::size_t kMaxBytes = 64 * 1024;

} // namespace

std::string defaultPath(const std::string& folder)
{
    return folder + "/setup.json";
}

bool loadWelcomed(const std::string& path)
{
    // A file that cannot be read or is not JSON is set aside before the mark is
    // written again over it.
    const auto json = JsonFile::load(path, kMaxBytes);
    if (!json || !json->is_object())
        return false;
    const auto found = json->find(kWelcomedKey);
    if (found == json->end() || !found->is_boolean())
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
    // Logged there; the mark only spares the welcome next time.
    (void)AtomicFile::save(target, object.dump(2) + "\n", "the setup mark");
}

} // namespace SetupFile
