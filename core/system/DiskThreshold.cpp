#include "core/system/DiskThreshold.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace DiskThreshold {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits] over the
// whole text. For the rare number a double cannot hold it also tells whether the
// number is large (overflow) or tiny (underflow), from the decimal position of
// its first significant digit plus the exponent.
struct Shape {
    bool valid = false;
    bool negative = false;
    bool large = false;
};

Shape shapeOf(std::string_view text)
{
    constexpr long kCap = 1'000'000; // far beyond any double, small enough never to overflow
    Shape shape;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        shape.negative = text[i++] == '-';
    long order = 0; // the first significant digit stands at 10^(order - 1)
    bool significant = false;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        significant = significant || text[i] != '0';
        if (significant && order < kCap)
            ++order;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            if (!significant && text[i] == '0' && order > -kCap)
                --order;
            significant = significant || text[i] != '0';
        }
    }
    if (digits == 0)
        return shape;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponentNegative = text[i++] == '-';
        size_t expDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++expDigits) {
            if (exponent < kCap)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (expDigits == 0)
            return shape;
        if (exponentNegative)
            exponent = -exponent;
    }
    shape.valid = i == text.size();
    shape.large = order + exponent > 0;
    return shape;
}

} // namespace

double parse(const char* value)
{
    if (value == nullptr)
        return kDefault;
    const std::string_view text(value, std::strlen(value));
    const Shape shape = shapeOf(text);
    if (!shape.valid)
        return kDefault;
    // from_chars takes no leading "+"; it reads the rest exactly, independent of locale.
    const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        const double magnitude = shape.large ? std::numeric_limits<double>::infinity() : 0.0;
        return shape.negative ? -magnitude : magnitude;
    }
    if (error != std::errc() || end != digits.data() + digits.size())
        return kDefault;
    return number;
}

} // namespace DiskThreshold
