#pragma once
// Text streams: one virtual write of a zero-terminated text, insertion operators that format numbers into it,
// and streams that compose by forwarding (pTextStream), echoing to two targets (EchoStream), indenting
// (TabbedTextStream), writing to a file (FileStream), collecting in memory (StringStream) or batching by
// line (BufferedTextStream).

#include <fstream>
#include <string>
#include <type_traits>

#include "code/streams/xstring.h"

namespace txt {

/// \brief The base text stream: writing to it discards the text.
///
/// Derived streams override write(); the insertion operators turn every operand into one write() call.
/// Destructors of the stream hierarchy may throw, so that an owner can catch a failing target.
class TextStream {
public:
    /// \brief The printf conversions of the stream: `d` for doubles, `i` for ints (not consulted).
    struct Formats {
        String d = "%g";
        String i = "%i";
    };

    int err = 0;
    Formats format;

    TextStream() = default;
    TextStream(const TextStream&) = default;
    TextStream& operator=(const TextStream&) = default;
    virtual ~TextStream() noexcept(false) {}

    /// \brief Writes the zero-terminated text x; the base class discards it.
    /// \return this stream, never a target.
    virtual TextStream& write(const char* x);

    /// \brief Writes x unchanged in one write(); a null pointer is written as the empty text.
    TextStream& operator<<(const char* x);
    /// \brief Writes the string's characters in one write().
    TextStream& operator<<(const String& x);
    /// \brief Writes x in decimal ("%i"); a bool operand is written 0 or 1.
    TextStream& operator<<(int x);
    /// \brief Writes the whole 64-bit value in decimal.
    TextStream& operator<<(long long x);
    /// \brief Writes "0x" and uppercase hexadecimal digits ("0x%X").
    TextStream& operator<<(unsigned int x);
    /// \brief Writes the full address as "0x" and uppercase hexadecimal digits.
    TextStream& operator<<(const void* x);
    /// \brief Writes x formatted with format.d.
    TextStream& operator<<(const double& x);
    /// \brief Writes nothing: single characters are not part of the stream's output.
    TextStream& operator<<(char) { return *this; }
    /// \brief Writes nothing: single characters are not part of the stream's output.
    TextStream& operator<<(unsigned char) { return *this; }

    /// \brief Writes x exactly as the double insertion does, with format.d.
    TextStream& expdouble(const double& x);

    /// \brief A stream that discards everything, alive from module load to unload.
    static TextStream null;
};

/// \brief Forwards every text to one target stream, which it may own.
///
/// Copying moves ownership: the copy takes the target and the `own` flag, the source keeps the pointer
/// without owning it. The copy's `err` and `format` start at their defaults.
class pTextStream : public TextStream {
public:
    TextStream* p = nullptr;
    // Changed by the copy of a const source, which takes ownership away from it.
    mutable bool own = false;

    /// \brief A stream without a target: what is written is dropped.
    pTextStream() = default;

    /// \brief Owns a new heap copy of s, made by S's copy rule.
    template <class S>
    pTextStream(const S& s) : p(new S(s)), own(true)
    {
        static_assert(std::is_base_of<TextStream, S>::value, "the target must be a text stream");
    }

    /// \brief Refers to s, owning it when Own is set.
    template <class S>
    pTextStream(S* s, bool Own) : p(s), own(Own)
    {
        static_assert(std::is_base_of<TextStream, S>::value, "the target must be a text stream");
    }

    /// \brief Takes x's target and ownership; x no longer owns its target.
    pTextStream(const pTextStream& x);

    /// \brief Detaches the current target, then takes x's target and ownership as the copy does.
    ///
    /// Throws what deleting the old target throws; the new target is taken over in any case.
    pTextStream& operator=(const pTextStream& x);

    /// \brief Detaches; a failure while deleting the owned target is caught and reported by the line
    /// "error detaching stream" on standard output.
    ~pTextStream() override;

    /// \brief Detaches the current target (deleting it if owned), then refers to s, owning it when Own is set.
    ///
    /// Throws what deleting the old target throws; s is attached in any case.
    void attach(TextStream* s, bool Own);

    /// \brief Leaves the stream without a target, deleting the target if it is owned.
    ///
    /// Throws what deleting the target throws; the stream is left without a target in any case.
    void detach();

    /// \brief Passes x to the target; without a target the text is dropped.
    TextStream& write(const char* x) override;
};

/// \brief Writes every text to two targets, the first before the second.
class EchoStream : public TextStream {
public:
    pTextStream s1;
    pTextStream s2;
    bool on[2] = {true, true};

    /// \brief Owns heap copies of a and b, each made by its type's copy rule; both targets switched on.
    template <class S1, class S2>
    EchoStream(const S1& a, const S2& b) : s1(new S1(a), true), s2(new S2(b), true)
    {
    }

    /// \brief Switches target i (0 or 1) on; other values are ignored.
    void switch_on(int i);
    /// \brief Switches target i (0 or 1) off; other values are ignored.
    void switch_off(int i);

    /// \brief Inserts x into s1 if on[0] is set, then into s2 if on[1] is set.
    TextStream& write(const char* x) override;
};

/// \brief Writes every text to a file it owns and flushes it at once.
///
/// A file that cannot be opened raises no error: writes to it silently produce nothing. Copying moves the
/// open file to the copy, whose `err` and `format` start at their defaults.
class FileStream : public TextStream {
public:
    // Changed by the copy of a const source, which hands its file to the copy.
    mutable std::ofstream* filestream = nullptr;

    /// \brief A stream without a file: what is written is dropped.
    FileStream() = default;

    /// \brief Opens filename for writing: at its end, keeping its content, when append is set; emptied
    /// otherwise. The file is created when it does not exist.
    FileStream(const char* filename, bool append);
    /// \brief As FileStream(const char*, bool).
    FileStream(const std::string& filename, bool append);

    /// \brief Takes x's file; x is left without one.
    FileStream(const FileStream& x);

    /// \brief Closes the current file, then takes x's file as the copy does.
    FileStream& operator=(const FileStream& x);

    /// \brief Closes the file, if any.
    ~FileStream() override;

    /// \brief Writes x to the file and flushes it before returning.
    TextStream& write(const char* x) override;

    /// \brief Moves the write position back to the beginning; the file is not truncated, so later
    /// writes overwrite the old content from the start.
    ///
    /// A file opened with append that could only be opened for appending (one that did not exist or
    /// cannot be read) keeps writing at its end.
    void clear();

private:
    static std::ofstream* open(const char* filename, bool append);
};

/// \brief Forwards to an owned target and indents every line by `tab` tabs.
///
/// The tabs of a line are written just before its first character, so a text ending in a line break
/// leaves the indentation pending until the next non-empty text.
class TabbedTextStream : public pTextStream {
    int newline = 0;

public:
    int tab = 0;

    /// \brief Owns a new heap copy of s, made by S's copy rule; no indentation pending, depth 0.
    template <class S>
    TabbedTextStream(const S& s) : pTextStream(new S(s), true)
    {
    }

    /// \brief Passes x to the target line by line, writing the pending indentation before each line.
    TextStream& write(const char* x) override;

protected:
    /// \brief Writes "\t" to the target `tab` times, one write per tab; nothing without a target.
    void makeTab();
};

/// \brief Collects what is written in its String part.
class StringStream : public TextStream, public String {
public:
    /// \brief Starts with the empty text.
    StringStream() = default;
    /// \brief Starts with the text x (empty for a null pointer).
    explicit StringStream(const char* x);

    /// \brief Appends x to the collected text.
    TextStream& write(const char* x) override;
};

/// \brief Collects text until a line break arrives, then hands the batch to flushString().
class BufferedTextStream : public TextStream {
    StringStream str;

public:
    /// \brief Appends x to the pending text; if x holds a line break, passes the pending text without its
    /// trailing line breaks to flushString() and starts a new batch.
    ///
    /// The batch is taken out before flushString() runs, so a flushString() that throws or writes to this
    /// stream again never sees the same text twice.
    TextStream& write(const char* x) override;

protected:
    /// \brief Receives each completed batch of text, without its trailing line breaks.
    virtual void flushString(const char* text) = 0;
};

}  // namespace txt
