// The dev service's own parsers of outside input: the strict Base64 decoder of uploaded photos
// (every text it accepts must encode back to itself) and the admin API's fault rules.
#include "devservice/base64.h"
#include "devservice/fault_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        if (const auto bytes = snapvane::devservice::Base64::decode(text)) {
            if (snapvane::devservice::Base64::encode(*bytes) != text)
                std::abort();
        }
    } else {
        const auto document = nlohmann::json::parse(text, nullptr, false);
        if (document.is_discarded())
            return 0;
        try {
            snapvane::devservice::FaultPlan plan;
            plan.replace(snapvane::devservice::FaultPlan::parse(document));
            plan.take("GET", "etkinlik", "");
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
