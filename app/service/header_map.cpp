/*
 * Keeps headers in a vector searched linearly, lower-casing the name on storing and on lookup so
 * that a plain byte comparison suffices. Because set overwrites in place, a name occurs at most
 * once and keeps its first position.
 */
#include "app/service/header_map.h"

#include <algorithm>

namespace snapvane::service {

void HeaderMap::set(const QByteArray& name, std::optional<QByteArray> value) {
    const QByteArray key = name.toLower();
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.first == key; });
    if (it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

// An empty result means either no entry or one without a value; contains tells them apart.
std::optional<QByteArray> HeaderMap::value(const QByteArray& name) const {
    const QByteArray key = name.toLower();
    for (const Entry& entry : entries_) {
        if (entry.first == key)
            return entry.second;
    }
    return std::nullopt;
}

bool HeaderMap::contains(const QByteArray& name) const {
    const QByteArray key = name.toLower();
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.first == key; });
}

} // namespace snapvane::service
