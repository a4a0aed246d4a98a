#include "option_rules.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kestrom::program {

CLI::Validator whole_number(long long low, long long high, const std::string &what) {
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            errno = 0;
            char *end = nullptr;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < low || v > high)
                return what + ", not " + text;
            return "";
        },
        "");
}

CLI::Validator int32_number() {
    return whole_number(INT32_MIN, INT32_MAX, "a whole number from -2147483648 to 2147483647");
}

CLI::Validator by_rule(bool (*fits)(double), const char *words) {
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            char *end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !fits(v)) return std::string(words) + ", not " + text;
            return "";
        },
        "");
}

CLI::Validator by_rule(bool (*fits)(int64_t), const char *words) {
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            errno = 0;
            char *end = nullptr;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || errno == ERANGE || !fits(v))
                return std::string(words) + ", not " + text;
            return "";
        },
        "");
}

}  // namespace kestrom::program
