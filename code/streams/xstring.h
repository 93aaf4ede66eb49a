#pragma once
// txt::String: a standard string with printf-style formatting, search from the end and trimming on the right.

#include <cstdarg>
#include <string>

#if defined(__GNUC__)
#define RUNGCUT_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define RUNGCUT_PRINTF_FORMAT(fmt, first)
#endif

namespace txt {

/// \brief The system's text value: every standard string operation plus a few classic extras.
class String : public std::string {
public:
    /// \brief An empty string.
    String() = default;
    String(const String&) = default;
    String& operator=(const String&) = default;
    /// \brief A copy of a standard string.
    String(const std::string& s);
    /// \brief A copy of the zero-terminated text s; a null pointer gives the empty string.
    String(const char* s);
    /// \brief The decimal text of x ("%i").
    String(int x);

    /// \brief Formats the arguments with printf semantics.
    ///
    /// Results of up to 1023 characters are made in a local buffer of 1024; a longer result is formatted
    /// again into a buffer of its full length, so it is never cut short. An encoding error gives the empty
    /// string. Throws only what the standard string throws when memory runs out.
    static String Format(const char* pszFormat, ...) RUNGCUT_PRINTF_FORMAT(1, 2);

    /// \brief The position of the last occurrence of ch, or -1 when ch does not occur.
    int ReverseFind(char ch) const;

    /// \brief Removes every trailing occurrence of pszTargets; returns this string.
    String& TrimRight(char pszTargets);

    /// \brief The characters as a zero-terminated text, valid until the string changes.
    operator const char*() const { return c_str(); }

    /// \brief Makes the string empty.
    void Empty() { clear(); }

private:
    static String Format(const char* pszFormat, va_list args);
};

}  // namespace txt
