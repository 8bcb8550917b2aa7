#include "paths/LayoutFile.h"

#include "support/AtomicFile.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace LayoutFile {

std::vector<std::string> load(const std::string& path)
{
    const auto bytes = AtomicFile::read(path);
    if (!bytes)
        return {};
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return {};
    const auto it = json.find("order");
    if (it == json.end() || !it->is_array())
        return {};
    std::vector<std::string> order;
    order.reserve(it->size());
    for (const auto& element : *it) {
        if (!element.is_string())
            return {};
        order.push_back(element.get<std::string>());
    }
    return order;
}

void save(const std::vector<std::string>& order, const std::string& path)
{
    // Bytes that are not UTF-8 are written as U+FFFD rather than losing the list.
    const std::string bytes = nlohmann::json { { "order", order } }
                                  .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        + "\n";
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    AtomicFile::write(file, bytes);
}

} // namespace LayoutFile
