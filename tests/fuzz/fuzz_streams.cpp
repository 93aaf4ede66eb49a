// Fuzz target: the text streams, against snprintf and a plain model of each stream.
//
// An input picks a stream arrangement (a recording leaf, an indenting stream, an echo stream with targets
// switched on and off, indenting over echo as the log channels are built, a string stream, a line-batching
// stream, an owner of a target whose deletion throws, a file stream opened fresh, for appending to a file
// that may not exist, or in a directory that does not exist) and inserts a random sequence of ints, long longs,
// unsigneds, pointers, doubles under random printf conversions, texts with and without line breaks, strings,
// bools and single characters. Every numeric insertion must reach the leaf as exactly one write of what
// snprintf makes of it; the indentation, echo, batching and file contents must follow the model exactly;
// copies move ownership so that every stream is deleted exactly once.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "code/streams/xstringstream.h"

#define FUZZ_TARGET_NAME "fuzz_streams"
#include "tests/fuzz/fuzz_fail.h"

namespace {

typedef std::vector<std::string> Writes;

std::string shown(const Writes& w) {
    std::string s;
    for (const std::string& x : w) {
        s += "[";
        for (char c : x) s += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
        s += "]";
    }
    return s;
}

void expect(const Writes& got, const Writes& want, const char* what) {
    if (got != want) fail("%s: got %s, expected %s", what, shown(got).c_str(), shown(want).c_str());
}

int live_leaves = 0;

// A leaf that records every write; copies record into the same list.
class Recorder : public txt::TextStream {
public:
    Writes* log;
    explicit Recorder(Writes* l) : log(l) { ++live_leaves; }
    Recorder(const Recorder& r) : txt::TextStream(r), log(r.log) { ++live_leaves; }
    ~Recorder() override { --live_leaves; }
    txt::TextStream& write(const char* x) override {
        log->push_back(x);
        return *this;
    }
};

// A stream whose deletion fails.
class Throwing : public txt::TextStream {
public:
    struct Failure {};
    ~Throwing() noexcept(false) override { throw Failure(); }
};

// Hands every batch to a list.
class Batches : public txt::BufferedTextStream {
public:
    Writes* out;
    explicit Batches(Writes* o) : out(o) {}

protected:
    void flushString(const char* text) override { out->push_back(text); }
};

// One insertion: what it passes to the stream's write (nothing for single characters).
struct Insertion {
    bool writes = true;
    std::string text;
};

// A formatted number longer than 1023 characters may be kept whole or cut to 1023; which one the build
// does is found once, and must then hold for every conversion.
bool keeps_long_numbers = true;

std::string as_formatted(const std::string& full) {
    return keeps_long_numbers || full.size() <= 1023 ? full : full.substr(0, 1023);
}

std::string printed(const char* fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&s[0], static_cast<size_t>(n) + 1, fmt, again);
    va_end(again);
    return s;
}

std::string text(FuzzedDataProvider& in) {
    const size_t n = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange<size_t>(0, 2500)
                                                            : in.ConsumeIntegralInRange<size_t>(0, 12);
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        const int c = in.ConsumeIntegralInRange(0, 9);
        s += c == 0 ? '\n' : c == 1 ? '\t' : static_cast<char>(in.ConsumeIntegralInRange(32, 126));
    }
    return s;
}

// A printf conversion for one double, with flags, width and precision, between literal texts.
std::string double_format(FuzzedDataProvider& in) {
    std::string f = in.ConsumeBool() ? "" : "<";
    f += '%';
    for (char flag : std::string("-+ #0"))
        if (in.ConsumeIntegralInRange(0, 3) == 0) f += flag;
    const int w = in.ConsumeIntegralInRange(0, 40);
    if (w == 40)
        f += "1100";
    else if (w > 20)
        f += std::to_string(w - 20);
    const int p = in.ConsumeIntegralInRange(0, 40);
    if (p == 40)
        f += ".1100";
    else if (p > 20)
        f += "." + std::to_string(p - 21);
    f += "gGeEfFaA"[in.ConsumeIntegralInRange(0, 7)];
    if (in.ConsumeBool()) f += ">";
    return f;
}

const int INTS[] = {0, 1, -1, INT_MAX, INT_MIN, 255, -7};
const long long LONGS[] = {0, LLONG_MAX, LLONG_MIN, 1LL << 33, -(1LL << 33), 4294967296LL, -4294967297LL};
const double DOUBLES[] = {0.0, -0.0, 0.5, 1e-8, 1e20, 1e300, -1e-300, 5e-324, 1.0 / 3, 123456789.0};

// Inserts a random operand into s and returns what it should pass on.
Insertion insert(FuzzedDataProvider& in, txt::TextStream& s) {
    Insertion r;
    switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: {
        const int x = in.ConsumeBool() ? in.PickValueInArray(INTS) : in.ConsumeIntegral<int>();
        s << x;
        r.text = printed("%i", x);
        break;
    }
    case 1: {
        const long long x = in.ConsumeBool() ? in.PickValueInArray(LONGS) : in.ConsumeIntegral<long long>();
        s << x;
        r.text = printed("%lld", x);
        break;
    }
    case 2: {
        const unsigned x = in.ConsumeIntegral<unsigned>();
        s << x;
        r.text = printed("0x%X", x);
        break;
    }
    case 3: {
        const std::uintptr_t x = in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::uintptr_t>();
        s << reinterpret_cast<const void*>(x);
        r.text = printed("0x%llX", static_cast<unsigned long long>(x));
        break;
    }
    case 4:
    case 5: {
        const double x = in.ConsumeBool() ? in.PickValueInArray(DOUBLES) : [&] {
            const uint64_t bits = in.ConsumeIntegral<uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }();
        if (in.ConsumeIntegralInRange(0, 2) == 0) s.format.d = double_format(in).c_str();
        if (in.ConsumeBool())
            s << x;
        else
            s.expdouble(x);
        r.text = as_formatted(printed(s.format.d.c_str(), x));
        break;
    }
    case 6:
    case 7: {
        r.text = text(in);
        s << r.text.c_str();
        break;
    }
    case 8: {
        r.text = text(in);
        s << txt::String(r.text);
        break;
    }
    case 9: {
        const bool b = in.ConsumeBool();
        s << b;
        r.text = b ? "1" : "0";
        break;
    }
    case 10:
        s << static_cast<char>(in.ConsumeIntegral<char>());
        r.writes = false;
        break;
    default:
        s << static_cast<unsigned char>(in.ConsumeIntegral<unsigned char>());
        r.writes = false;
    }
    return r;
}

// The leaf saw the one write the insertion called for.
void expect_insertion(Writes& got, Writes& want, const Insertion& r, const char* what) {
    if (r.writes) want.push_back(r.text);
    expect(got, want, what);
}

// The indentation rule: a line's tabs are written just before its first character, one write per tab.
struct TabModel {
    bool newline = false;
    void write(const std::string& x, int tab, Writes& out) {
        if (x.empty()) return;
        if (newline) {
            for (int k = 0; k < tab; ++k) out.push_back("\t");
            newline = false;
        }
        const size_t brk = x.find('\n');
        if (brk == std::string::npos) {
            out.push_back(x);
            return;
        }
        out.push_back(x.substr(0, brk + 1));
        newline = true;
        write(x.substr(brk + 1), tab, out);
    }
};

std::string file_name;

std::string file_content() {
    std::ifstream f(file_name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void run(FuzzedDataProvider& in) {
    const int arrangement = in.ConsumeIntegralInRange(0, 9);
    const int ops = in.ConsumeIntegralInRange(0, 60);
    Writes got, got2, want, want2;
    switch (arrangement) {
    case 0: {
        Recorder r(&got);
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) expect_insertion(got, want, insert(in, r), "leaf");
        break;
    }
    case 1: {
        txt::TabbedTextStream t{Recorder(&got)};
        TabModel m;
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            if (in.ConsumeIntegralInRange(0, 4) == 0) t.tab = in.ConsumeIntegralInRange(0, 3);
            const Insertion r = insert(in, t);
            if (r.writes) m.write(r.text, t.tab, want);
            expect(got, want, "indenting stream");
        }
        break;
    }
    case 2: {
        txt::EchoStream e{Recorder(&got), Recorder(&got2)};
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            if (in.ConsumeIntegralInRange(0, 3) == 0) {
                const int which = in.ConsumeIntegralInRange(0, 2);
                if (in.ConsumeBool())
                    e.switch_on(which);
                else
                    e.switch_off(which);
            }
            const Insertion r = insert(in, e);
            if (r.writes && e.on[0]) want.push_back(r.text);
            if (r.writes && e.on[1]) want2.push_back(r.text);
            expect(got, want, "first target of the echo stream");
            expect(got2, want2, "second target of the echo stream");
        }
        break;
    }
    case 3: {
        // The shape of the log channels: an owning forwarder to indentation over an echo of two leaves.
        txt::pTextStream top{txt::TabbedTextStream(txt::EchoStream(Recorder(&got), Recorder(&got2)))};
        txt::TabbedTextStream& t = static_cast<txt::TabbedTextStream&>(*top.p);
        TabModel m;
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            if (in.ConsumeIntegralInRange(0, 4) == 0) t.tab = in.ConsumeIntegralInRange(0, 3);
            const Insertion r = insert(in, top);
            if (r.writes) m.write(r.text, t.tab, want);
            want2 = want;
            expect(got, want, "first leaf of the channel");
            expect(got2, want2, "second leaf of the channel");
        }
        if (in.ConsumeBool()) {
            // Copying moves ownership: the copy keeps the chain alive after the original is gone.
            txt::pTextStream* moved = nullptr;
            {
                txt::pTextStream copy(top);
                moved = new txt::pTextStream(copy);
            }
            top.detach();
            if (live_leaves != 2) fail("a copy of an owning stream deleted its target");
            *moved << "x";
            delete moved;
        }
        break;
    }
    case 4: {
        txt::StringStream s;
        std::string all;
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            const Insertion r = insert(in, s);
            if (r.writes) all += r.text;
            if (s != all) fail("string stream holds [%s], expected [%s]", s.c_str(), all.c_str());
        }
        break;
    }
    case 5: {
        Batches b(&got);
        std::string pending;
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            const Insertion r = insert(in, b);
            if (!r.writes) continue;
            pending += r.text;
            if (r.text.find('\n') != std::string::npos) {
                size_t end = pending.size();
                while (end > 0 && pending[end - 1] == '\n') --end;
                want.push_back(pending.substr(0, end));
                pending.clear();
            }
            expect(got, want, "batching stream");
        }
        break;
    }
    case 6: {
        // A target whose deletion throws: a destroyed owner reports it on standard output and goes on; a
        // re-attaching owner passes it on with the new target in place.
        std::stringstream out;
        std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
        {
            txt::pTextStream owner(new Throwing, true);
            insert(in, owner);
            if (in.ConsumeBool()) {
                bool thrown = false;
                try {
                    owner.attach(new Recorder(&got), true);
                } catch (const Throwing::Failure&) {
                    thrown = true;
                }
                if (!thrown) fail("re-attaching over a failing target did not pass its failure on");
                expect_insertion(got, want, insert(in, owner), "target attached over a failing one");
                owner.attach(new Throwing, true);
            }
        }
        std::cout.rdbuf(saved);
        if (out.str() != "error detaching stream\n") fail("standard output got [%s]", out.str().c_str());
        break;
    }
    case 7: {
        // A file in a directory that does not exist takes every write and produces nothing.
        const std::string missing = file_name + ".d/none.txt";
        {
            txt::FileStream f(missing, in.ConsumeBool());
            for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) insert(in, f);
            f.clear();
        }
        if (std::ifstream(missing).is_open()) fail("a file appeared in a directory that does not exist");
        break;
    }
    default: {
        // A file written at a position that clear() moves back to the start, the rest of the file kept;
        // opened for appending when it may or may not exist yet.
        const bool append = in.ConsumeBool();
        std::string content;
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            std::remove(file_name.c_str());
        } else {
            std::ofstream old(file_name, std::ios::binary | std::ios::trunc);
            content = text(in);
            old << content;
        }
        if (!append) content.clear();
        size_t pos = content.size();
        {
            txt::FileStream f(file_name, append);
            for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
                if (in.ConsumeIntegralInRange(0, 5) == 0) {
                    f.clear();
                    pos = 0;
                    continue;
                }
                const Insertion r = insert(in, f);
                if (!r.writes) continue;
                const std::string& x = r.text;
                const std::string now = file_content();
                content.replace(pos, std::min(x.size(), content.size() - pos), x);
                pos += x.size();
                // Every write has reached the file when it returns.
                if (now != content) fail("file holds [%s], expected [%s]", now.c_str(), content.c_str());
            }
        }
        if (file_content() != content) fail("file holds [%s] after closing, expected [%s]", file_content().c_str(), content.c_str());
    }
    }
    if (live_leaves != 0) fail("%i leaf streams not deleted", live_leaves);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/fuzz_streams.XXXXXX";
    if (!mkdtemp(dir)) fail("no temporary directory");
    file_name = std::string(dir) + "/stream.txt";
    const size_t n = txt::String::Format("%.1100f", 1.0).size();
    if (n != 1102 && n != 1023) fail("a long conversion gave %zu characters", n);
    keeps_long_numbers = n == 1102;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    run(in);
    return 0;
}
