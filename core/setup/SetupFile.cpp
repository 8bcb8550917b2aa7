#include "core/setup/SetupFile.h"

#include "core/support/AtomicFile.h"
#include "core/support/PrivateFolder.h"
#include "core/support/JsonFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>

namespace SetupFile {

namespace {

constexpr const char* kWelcomedKey = "welcomed";

} // namespace

std::string defaultPath(const std::string& folder)
{
    return folder + "/setup.json";
}

bool loadWelcomed(const std::string& path)
{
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
