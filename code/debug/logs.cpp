#include "code/debug/logs.h"

#include <iostream>

#include "code/dynamic/block_allocator.h"

namespace debug {

txt::TextStream& stdoutStream::write(const char* x)
{
    if (x)
        std::cout << x;
    return *this;
}

}  // namespace debug

// Every load-time object of the module is defined in this one file: within a translation unit, objects are
// constructed in order of definition and destroyed in reverse, which gives the required load order without
// depending on the order in which translation units are initialised. The standard streams are ready
// before any of them, as <iostream> is included above.

txt::TextStream txt::TextStream::null;

debug::stdoutStream debug::stdoutStream::the_stream;

txt::pTextStream debug::out1(txt::TabbedTextStream(txt::FileStream("log/out1.txt", false)));

txt::pTextStream debug::stream(
    txt::TabbedTextStream(txt::EchoStream(txt::FileStream("log/output.txt", false), debug::stdoutStream::the_stream)));

txt::pTextStream debug::errstream(
    txt::TabbedTextStream(txt::EchoStream(txt::FileStream("log/errors.log", false), debug::stdoutStream::the_stream)));

// The global block allocator is defined last: it reports to the channels above and must outlive none of them.
dynamic::block_allocator dynamic::block_allocator::global(10 * dynamic::block_allocator::MB);
