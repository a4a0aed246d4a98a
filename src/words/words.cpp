#include "words/words.hpp"

namespace kestrom::words {

std::string thousands(int64_t n) {
    // The magnitude as unsigned, which holds that of the lowest int64_t too.
    const uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// The first `listed` of count items, item(i) giving each one's words.
template <class Item>
std::string joined_items(std::size_t count, std::size_t listed, const Item &item) {
    std::string out;
    for (std::size_t i = 0; i < count && i < listed; ++i) {
        if (i > 0) out += i + 1 == count ? " and " : ", ";
        out += item(i);
    }
    if (count > listed) out += " and " + std::to_string(count - listed) + " more";
    return out;
}

}  // namespace

std::string joined(const std::vector<std::string> &items, std::size_t listed) {
    return joined_items(items.size(), listed, [&](std::size_t i) { return items[i]; });
}

std::string joined(const std::vector<int32_t> &numbers, std::size_t listed) {
    return joined_items(numbers.size(), listed, [&](std::size_t i) { return std::to_string(numbers[i]); });
}

}  // namespace kestrom::words
