#include "core/fault.hpp"

#include <string_view>

namespace core {

Fault fault_with_row(FaultKind kind, std::string_view row, std::string path) {
    std::string text(row);
    text.push_back('\n');
    return Fault{kind, {FaultLine{Stream::output, std::move(text)}}, std::move(path), 0};
}

}  // namespace core
