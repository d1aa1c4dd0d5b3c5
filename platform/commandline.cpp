#include "platform/platform.h"

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> items;
    std::string item;
    bool inItem = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inItem = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inItem)
                items.push_back(std::move(item));
            item.clear();
            inItem = false;
        } else {
            item.push_back(c);
            inItem = true;
        }
    }
    if (inItem)
        items.push_back(std::move(item));
    return items;
}

} // namespace platform
