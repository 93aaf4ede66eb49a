#include "code/streams/xstringstream.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace txt {

// TextStream

TextStream& TextStream::write(const char*)
{
    return *this;
}

TextStream& TextStream::operator<<(const char* x)
{
    return write(x ? x : "");
}

TextStream& TextStream::operator<<(const String& x)
{
    return write(x.c_str());
}

TextStream& TextStream::operator<<(int x)
{
    return write(String::Format("%i", x).c_str());
}

TextStream& TextStream::operator<<(long long x)
{
    return write(String::Format("%lld", x).c_str());
}

TextStream& TextStream::operator<<(unsigned int x)
{
    return write(String::Format("0x%X", x).c_str());
}

TextStream& TextStream::operator<<(const void* x)
{
    // Through a fixed-width integer, so that every platform writes the same digits without padding.
    const unsigned long long address = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(x));
    return write(String::Format("0x%llX", address).c_str());
}

TextStream& TextStream::operator<<(const double& x)
{
    return expdouble(x);
}

TextStream& TextStream::expdouble(const double& x)
{
    return write(String::Format(format.d.c_str(), x).c_str());
}

// pTextStream

pTextStream::pTextStream(const pTextStream& x) : TextStream(), p(x.p), own(x.own)
{
    x.own = false;
}

pTextStream& pTextStream::operator=(const pTextStream& x)
{
    if (&x != this) {
        const bool o = x.own;
        x.own = false;
        attach(x.p, o);
    }
    return *this;
}

pTextStream::~pTextStream()
{
    try {
        detach();
    } catch (...) {
        std::cout << "error detaching stream" << std::endl;
    }
}

void pTextStream::attach(TextStream* s, bool Own)
{
    // The new target is in place before the old one is deleted, so a throwing destructor leaves a
    // consistent stream and the caller's owned stream is not lost.
    TextStream* old = p;
    const bool owned = own;
    p = s;
    own = Own;
    if (old && owned && old != s)
        delete old;
}

void pTextStream::detach()
{
    TextStream* old = p;
    const bool owned = own;
    p = nullptr;
    own = false;
    if (old && owned)
        delete old;
}

TextStream& pTextStream::write(const char* x)
{
    if (p)
        p->write(x);
    return *this;
}

// EchoStream

void EchoStream::switch_on(int i)
{
    if (i == 0 || i == 1)
        on[i] = true;
}

void EchoStream::switch_off(int i)
{
    if (i == 0 || i == 1)
        on[i] = false;
}

TextStream& EchoStream::write(const char* x)
{
    if (on[0])
        s1 << x;
    if (on[1])
        s2 << x;
    return *this;
}

// FileStream

std::ofstream* FileStream::open(const char* filename, bool append)
{
    if (!filename)
        filename = "";
    if (!append)
        return new std::ofstream(filename, std::ios::out | std::ios::trunc);

    // Opened for reading too, the file is not in append mode, so clear() can move the write position.
    auto* file = new std::ofstream(filename, std::ios::in | std::ios::out | std::ios::ate);
    if (file->is_open())
        return file;
    delete file;
    // Opening for update fails for a file that does not exist or cannot be read. Only a missing file may
    // be created empty; any other is appended to, never truncated.
    std::error_code ec;
    if (!std::filesystem::exists(filename, ec) && !ec)
        return new std::ofstream(filename, std::ios::out);
    return new std::ofstream(filename, std::ios::out | std::ios::app);
}

FileStream::FileStream(const char* filename, bool append) : filestream(open(filename, append)) {}

FileStream::FileStream(const std::string& filename, bool append) : filestream(open(filename.c_str(), append)) {}

FileStream::FileStream(const FileStream& x) : TextStream(), filestream(x.filestream)
{
    x.filestream = nullptr;
}

FileStream& FileStream::operator=(const FileStream& x)
{
    if (&x != this) {
        std::ofstream* taken = x.filestream;
        x.filestream = nullptr;
        delete filestream;
        filestream = taken;
    }
    return *this;
}

FileStream::~FileStream()
{
    delete filestream;
}

TextStream& FileStream::write(const char* x)
{
    if (filestream && x) {
        *filestream << x;
        filestream->flush();
    }
    return *this;
}

void FileStream::clear()
{
    if (filestream)
        filestream->seekp(0, std::ios::beg);
}

// TabbedTextStream

TextStream& TabbedTextStream::write(const char* x)
{
    // One line per round, so that a text with any number of line breaks takes constant stack depth;
    // each line gets its indentation just before its first character.
    while (x && *x) {
        if (newline) {
            makeTab();
            newline = 0;
        }
        const char* brk = std::strchr(x, '\n');
        if (!brk) {
            pTextStream::write(x);
            break;
        }
        const std::string line(x, static_cast<std::string::size_type>(brk - x) + 1);
        pTextStream::write(line.c_str());
        newline = 1;
        x = brk + 1;
    }
    return *this;
}

void TabbedTextStream::makeTab()
{
    if (!p)
        return;
    for (int i = 0; i < tab; ++i)
        p->write("\t");
}

// StringStream

StringStream::StringStream(const char* x) : String(x) {}

TextStream& StringStream::write(const char* x)
{
    if (x)
        append(x);
    return *this;
}

// BufferedTextStream

TextStream& BufferedTextStream::write(const char* x)
{
    if (!x)
        return *this;
    str.write(x);
    if (std::strchr(x, '\n')) {
        String batch(str);
        str.Empty();
        batch.TrimRight('\n');
        flushString(batch.c_str());
    }
    return *this;
}

}  // namespace txt
