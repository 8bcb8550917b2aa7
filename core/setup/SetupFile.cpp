#include "setup/SetupFile.h"

#include "support/AtomicFile.h"
#include "support/JsonFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>

namespace SetupFile {

namespace {

constexpr const char* kWelcomedKey = "welcomed";

// Creates every missing folder of `folder`, each new one with mode 0700. Errors,
// an existing folder among them, are left for the write to run into.
void makeFolders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (partial.empty() || partial == partial.root_path())
            continue;
        ::mkdir(partial.c_str(), 0700);
    }
}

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
        makeFolders(target.parent_path());
    nlohmann::json object;
    object[kWelcomedKey] = welcomed;
    (void)AtomicFile::write(target, object.dump(2) + "\n");
}

} // namespace SetupFile
