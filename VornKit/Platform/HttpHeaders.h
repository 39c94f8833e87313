#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// HTTP header fields in the order they were given; names compare without regard to ASCII case.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>> &fields() const { return fields_; }

    bool operator==(const HttpHeaders &) const = default;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

} // namespace vorn
