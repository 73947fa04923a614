// Small owners for the host objects the plug-in creates, and the check that turns the host's
// exception record into C++ exceptions.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/host_api.h"

namespace corvalink {

// The host reported a general failure through the exception record.
class HostError : public std::runtime_error {
public:
    HostError() : std::runtime_error("host operation failed") {}
};

// Raises what the host wrote into the record after an operation.
inline void CheckHost(const HostXcpt& x) {
    if (x.code == kXcptOutOfMemory) throw std::bad_alloc();
    if (x.code == kXcptGeneral) throw HostError();
}

// Runs one host operation with a fresh exception record and raises what it reports.
template <class Op>
auto CallHost(Op&& op) {
    HostXcpt x;
    if constexpr (std::is_void_v<decltype(op(&x))>) {
        op(&x);
        CheckHost(x);
    } else {
        auto r = op(&x);
        CheckHost(x);
        return r;
    }
}

// A Text the plug-in made; deleted when the owner goes, also while an exception passes.
class Text {
public:
    Text();
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    HostText* get() const { return p_; }
    void Assign(const std::string& bytes);           // native encoding, up to the first NUL
    void AssignUnicode(const std::u16string& units);  // up to the first NUL
    void Append(const HostText* other);
    void Lowercase();

private:
    HostText* p_;
};

// A Data the plug-in made.
class Data {
public:
    Data();
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    HostData* get() const { return p_; }

private:
    HostData* p_;
};

// A four-character id the plug-in made.
class QuadChar {
public:
    explicit QuadChar(std::string_view four);
    ~QuadChar();
    QuadChar(const QuadChar&) = delete;
    QuadChar& operator=(const QuadChar&) = delete;

    const HostQuadChar* get() const { return p_; }

private:
    HostQuadChar* p_;
};

// Units of any host text (no NUL added).
std::u16string TextUnits(const HostText* text);

// Sets a result value to a text, in the value's own locale.
void SetDataText(HostData* result, const HostText* text);

}  // namespace corvalink
