#include "core/paths/LayoutFile.h"

#include "core/support/JsonFile.h"

namespace LayoutFile {

std::vector<std::string> load(const std::string& path)
{
    const auto list = JsonFile::member(path, "order");
    if (!list || !list->is_array())
        return {};
    std::vector<std::string> order;
    order.reserve(list->size());
    for (const auto& element : *list) {
        if (!element.is_string())
            return {};
        order.push_back(element.get<std::string>());
    }
    return order;
}

void save(const std::vector<std::string>& order, const std::string& path)
{
    // Bytes that are not UTF-8 are written as U+FFFD rather than losing the list.
    (void)JsonFile::save(nlohmann::json { { "order", order } }, path, "the card order");
}

} // namespace LayoutFile
