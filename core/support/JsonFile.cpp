#include "core/support/JsonFile.h"

#include "core/support/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace JsonFile {

std::optional<nlohmann::json> member(const std::string& path, const std::string& key)
{
    const auto bytes = AtomicFile::read(path);
    if (!bytes)
        return std::nullopt;
    auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    const auto found = json.find(key);
    if (found == json.end())
        return std::nullopt;
    return std::move(*found);
}

void save(const nlohmann::json& object, const std::string& path)
{
    const std::string bytes = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    AtomicFile::write(file, bytes);
}

} // namespace JsonFile
