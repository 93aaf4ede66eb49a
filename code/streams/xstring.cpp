#include "code/streams/xstring.h"

#include <cstdio>

namespace txt {

String::String(const std::string& s) : std::string(s) {}

String::String(const char* s) : std::string(s ? s : "") {}

String::String(int x) : String(Format("%i", x)) {}

String String::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    String result = Format(pszFormat, args);
    va_end(args);
    return result;
}

String String::Format(const char* pszFormat, va_list args)
{
    // The argument list can be walked only once; keep a copy for the rare second pass.
    va_list again;
    va_copy(again, args);
    char buffer[1024];
    const int n = std::vsnprintf(buffer, sizeof(buffer), pszFormat, args);
    String result;
    if (n >= 0 && n < static_cast<int>(sizeof(buffer))) {
        result.assign(buffer, static_cast<size_type>(n));
    } else if (n >= 0) {
        result.resize(static_cast<size_type>(n));
        // The standard string keeps room for the terminator after its last character.
        std::vsnprintf(&result[0], static_cast<size_t>(n) + 1, pszFormat, again);
    }
    va_end(again);
    return result;
}

int String::ReverseFind(char ch) const
{
    const size_type pos = rfind(ch);
    return pos == npos ? -1 : static_cast<int>(pos);
}

String& String::TrimRight(char pszTargets)
{
    size_type n = size();
    while (n > 0 && (*this)[n - 1] == pszTargets)
        --n;
    erase(n);
    return *this;
}

}  // namespace txt
