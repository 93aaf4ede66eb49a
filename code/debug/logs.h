#pragma once
// The global log channels and the stream to the process's standard output.

#include "code/streams/xstringstream.h"

namespace debug {

/// \brief Writes every text to the process's standard output stream, without flushing.
class stdoutStream : public txt::TextStream {
public:
    /// \brief Inserts x into the standard output stream; a null pointer writes nothing.
    txt::TextStream& write(const char* x) override;

    /// \brief The instance that the global channels copy, alive from module load to unload.
    static stdoutStream the_stream;
};

/// \brief Indented channel into "log/out1.txt" (emptied at load).
extern txt::pTextStream out1;

/// \brief The diagnostics channel: at load, indented into "log/output.txt" (emptied at load) and standard
/// output. A MATLAB call attaches it, without ownership, to its own channel for the call's duration.
extern txt::pTextStream stream;

/// \brief The error channel: indented into "log/errors.log" (emptied at load) and standard output.
extern txt::pTextStream errstream;

}  // namespace debug
