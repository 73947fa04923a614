/*
 * Implements the owners of the host Text, Data and QuadChar objects, plus two helpers that read
 * host text and write it into values. Construction and every operation run through CallHost and
 * throw on a host failure. The destructors delete with a local record they never check, because an
 * exception leaving a destructor would terminate the program.
 */
#include "frame/host_objects.h"

#include <vector>

namespace corvalink {

Text::Text() : p_(CallHost([](HostXcpt* x) { return FM_Text_Constructor1(x); })) {}

Text::~Text() {
    HostXcpt x;
    FM_Text_Delete(p_, &x);
}

void Text::Assign(const std::string& bytes) {
    CallHost([&](HostXcpt* x) { FM_Text_Assign(p_, bytes.c_str(), kEncodingNative, x); });
}

void Text::AssignUnicode(const std::u16string& units) {
    CallHost([&](HostXcpt* x) {
        FM_Text_AssignUnicode(p_, reinterpret_cast<const uint16_t*>(units.c_str()), x);
    });
}

void Text::Append(const HostText* other) {
    // Starting at 0 with a count of 0xFFFFFFFF appends the whole other text, whatever its length.
    CallHost([&](HostXcpt* x) { FM_Text_AppendText(p_, other, 0, 0xFFFFFFFFu, x); });
}

void Text::Lowercase() {
    CallHost([&](HostXcpt* x) { FM_Text_Lowercase(p_, x); });
}

Data::Data() : p_(CallHost([](HostXcpt* x) { return FM_Data_Constructor1(x); })) {}

Data::~Data() {
    HostXcpt x;
    FM_Data_Delete(p_, &x);
}

QuadChar::QuadChar(std::string_view four)
    : p_(CallHost([&](HostXcpt* x) {
          // The view is indexed without a check, so it must hold at least four characters, as
          // kPluginId does.
          return FM_QuadChar_Constructor2(four[0], four[1], four[2], four[3], x);
      })) {}

QuadChar::~QuadChar() {
    HostXcpt x;
    FM_QuadChar_Delete(p_, &x);
}

std::u16string TextUnits(const HostText* text) {
    // The host hands the size over as unsigned; read it as a signed count.
    const auto n = static_cast<int32_t>(CallHost([&](HostXcpt* x) { return FM_Text_GetSize(text, x); }));
    // A size of 0, or one that reads as negative when taken as signed, returns an empty text
    // without asking for any units.
    if (n <= 0) return {};
    // The vector holds one zero unit beyond n, but only the first n units are copied, so the
    // result carries no NUL.
    std::vector<uint16_t> units(static_cast<size_t>(n) + 1, 0);
    CallHost([&](HostXcpt* x) { FM_Text_GetUnicode(text, units.data(), 0, static_cast<uint32_t>(n), x); });
    return std::u16string(units.begin(), units.begin() + n);
}

void SetDataText(HostData* result, const HostText* text) {
    const HostLocale* locale = CallHost([&](HostXcpt* x) { return FM_Data_GetLocale(result, x); });
    CallHost([&](HostXcpt* x) { FM_Data_SetAsText(result, text, locale, kDataTypeText, x); });
}

}  // namespace corvalink
