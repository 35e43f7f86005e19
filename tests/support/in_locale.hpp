// Test support: LC_CTYPE set to a locale for the life of a scope, then put
// back (the decoders of typed bytes and of outside text read it).
#pragma once

#include <clocale>
#include <string>

namespace kvxtest {

//     const kvxtest::InLocale locale("C.UTF-8");
class InLocale {
public:
    explicit InLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, name); }
    ~InLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    std::string saved_;
};

}  // namespace kvxtest
