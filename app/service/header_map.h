#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace snapvane::service {

// The headers of one request before it is sent. Names match without regard to case and are kept
// in lower case; an entry may have no value, and such entries are left out on the wire.
class HeaderMap {
  public:
    using Entry = std::pair<QByteArray, std::optional<QByteArray>>;

    // Replaces an entry of the same name (any case) or adds one.
    void set(const QByteArray& name, std::optional<QByteArray> value);
    std::optional<QByteArray> value(const QByteArray& name) const;
    bool contains(const QByteArray& name) const;

    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

} // namespace snapvane::service
