#include "code/mex/mexargs.h"

namespace mexargs {

txt::TextStream& MexStream::write(const char* x) {
    mexPrintf("%s", x);
    return *this;
}

MexLogStream::MexLogStream(std::string filename, bool append) {
    attach(new txt::TabbedTextStream(txt::EchoStream(txt::FileStream(filename, append), MexStream())), true);
}

MexLogStream::~MexLogStream() { detach(); }

} // namespace mexargs
