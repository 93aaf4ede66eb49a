/*
 * Checks the text streams by putting small recording targets at the end of a chain and comparing
 * the exact write calls, not just the joined text. Insertions become write calls, wrappers pass
 * these on to targets they may own, and copying a wrapper moves that ownership to the copy.
 * Recorder logs and Counted's counters therefore show both where text went and when a target was
 * deleted. Targets handed over by value are copied, so tests that check destruction first reset
 * the log or counter after construction. The file tests read the file back while the stream is
 * still open.
 */
#include "code/streams/xstringstream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace txt;
namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// Records each write call as one entry, prefixed with its tag; copies record into the same log, and the
// destructor records "~tag" so that destruction order can be checked.
class Recorder : public TextStream {
public:
    // A null log is accepted only for a recorder that is never written to: the destructor checks
    // for it, write does not. Without a tag, destruction leaves no entry. The log must outlive the
    // recorder and its copies.
    Recorder(Log* log, std::string tag = "") : log(log), tag(std::move(tag)) {}
    Recorder(const Recorder& x) : TextStream(x), log(x.log), tag(x.tag) {}
    ~Recorder() override
    {
        if (log && !tag.empty())
            log->push_back("~" + tag);
    }
    TextStream& write(const char* x) override
    {
        log->push_back(tag.empty() ? std::string(x) : tag + ":" + x);
        return *this;
    }

private:
    Log* log;
    std::string tag;
};

// Counts its destructions.
class Counted : public TextStream {
public:
    // Implicit copies share the counter, so the death of a temporary counts too.
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    TextStream& write(const char* x) override
    {
        text += x;
        return *this;
    }
    std::string text;

private:
    int* deaths;
};

// Destructors are noexcept by default, and a throw would then end the program; noexcept(false)
// lets the exception reach whoever deletes the target. The override compiles only because the base
// destructor allows throwing as well.
class ThrowingOnDestruction : public TextStream {
public:
    ~ThrowingOnDestruction() noexcept(false) override { throw std::runtime_error("target failed"); }
};

// Builds the expected pointer text without using the stream: "0x", uppercase digits and no
// padding, so null gives "0x0".
std::string hex_of(const void* p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return buf;
}

TEST(TextStream, InsertionFormats)
{
    int object = 0;
    struct Case {
        const char* what;
        std::function<void(TextStream&)> insert;
        Log expected;
    };
    // Unsigned values come out in hexadecimal and signed ones in decimal. Null text still makes
    // one write, of an empty string, whereas a single character makes none: in the chain case 'x'
    // vanishes between "3" and ", ".
    const Case cases[] = {
        {"255u", [](TextStream& s) { s << 255u; }, {"0xFF"}},
        {"0u", [](TextStream& s) { s << 0u; }, {"0x0"}},
        {"UINT_MAX", [](TextStream& s) { s << UINT_MAX; }, {"0xFFFFFFFF"}},
        {"-7", [](TextStream& s) { s << -7; }, {"-7"}},
        {"INT_MIN", [](TextStream& s) { s << INT_MIN; }, {"-2147483648"}},
        {"true", [](TextStream& s) { s << true; }, {"1"}},
        {"false", [](TextStream& s) { s << false; }, {"0"}},
        {"1e-8", [](TextStream& s) { s << 1e-8; }, {"1e-08"}},
        {"0.5", [](TextStream& s) { s << 0.5; }, {"0.5"}},
        {"1e20", [](TextStream& s) { s << 1e20; }, {"1e+20"}},
        {"float", [](TextStream& s) { s << 0.25f; }, {"0.25"}},
        {"2^33", [](TextStream& s) { s << (1LL << 33); }, {"8589934592"}},
        {"-2^33", [](TextStream& s) { s << -(1LL << 33); }, {"-8589934592"}},
        {"LLONG_MIN", [](TextStream& s) { s << LLONG_MIN; }, {"-9223372036854775808"}},
        {"null pointer", [](TextStream& s) { s << static_cast<const void*>(nullptr); }, {"0x0"}},
        {"pointer", [&object](TextStream& s) { s << static_cast<const void*>(&object); }, {hex_of(&object)}},
        {"text", [](TextStream& s) { s << "a b\n"; }, {"a b\n"}},
        {"null text", [](TextStream& s) { s << static_cast<const char*>(nullptr); }, {""}},
        {"String", [](TextStream& s) { s << String("str"); }, {"str"}},
        {"std::string", [](TextStream& s) { s << std::string("std"); }, {"std"}},
        {"char", [](TextStream& s) { s << 'c'; }, {}},
        {"newline char", [](TextStream& s) { s << '\n'; }, {}},
        {"unsigned char", [](TextStream& s) { s << static_cast<unsigned char>('c'); }, {}},
        {"chain", [](TextStream& s) { s << "n=" << 3 << 'x' << ", " << 2.5 << "\n"; }, {"n=", "3", ", ", "2.5", "\n"}},
    };
    for (const Case& c : cases) {
        Log log;
        Recorder r(&log);
        c.insert(r);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST(TextStream, PointerFormHasNoPaddingAndUppercaseDigits)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        // The random shift of 0 to 63 bits yields values of many lengths; without it nearly all
        // would have 15 or 16 digits and padding would hardly show.
        const auto value = static_cast<std::uintptr_t>(rng() >> (rng() % 64));
        const void* p = reinterpret_cast<const void*>(value);
        Log log;
        Recorder r(&log);
        r << p;
        ASSERT_EQ(log.size(), 1u);
        const std::string& text = log[0];
        ASSERT_EQ(text.substr(0, 2), "0x");
        EXPECT_EQ(std::stoull(text.substr(2), nullptr, 16), value);
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        // Zero is the one value whose first digit may be '0'.
        if (value != 0) {
            EXPECT_NE(text[2], '0') << text;
        }
    }
}

TEST(TextStream, DoubleFormatIsPerStream)
{
    Log log;
    Recorder r(&log);
    r.format.d = "%.3f";
    r << 0.5;
    r.expdouble(0.5);
    // A second stream on the same log still uses %g, so 0.5 is logged as "0.5" and not "0.500":
    // the format belongs to the stream, not to its target.
    Recorder other(&log);
    other << 0.5;
    r.format.d = "%g";
    r.expdouble(1e20);
    EXPECT_EQ(log, (Log{"0.500", "0.500", "0.5", "1e+20"}));
}

TEST(TextStream, BaseDiscardsAndEveryWriteReturnsItsStream)
{
    TextStream base;
    EXPECT_EQ(&(base << "x" << 1), &base);
    EXPECT_EQ(base.err, 0);
    EXPECT_EQ(std::string(base.format.d), "%g");
    EXPECT_EQ(std::string(base.format.i), "%i");

    Log log;
    pTextStream forward(new Recorder(&log), true);
    // Braces are needed for the wrappers: TabbedTextStream tabbed(Recorder(&log)) would declare a
    // function.
    EchoStream echo{Recorder(&log), Recorder(&log)};
    TabbedTextStream tabbed{Recorder(&log)};
    StringStream collected;
    FileStream nofile;
    // A wrapper has to return itself and not its target, or the rest of a chained insertion would
    // bypass it, for instance skipping the indentation.
    for (TextStream* s : std::initializer_list<TextStream*>{&forward, &echo, &tabbed, &collected, &nofile})
        EXPECT_EQ(&s->write("t\n"), s);
}

TEST(pTextStream, OwnershipMovesOnCopy)
{
    int deaths = 0;
    auto* target = new Counted(&deaths);
    auto source = std::make_unique<pTextStream>(target, true);
    pTextStream copy(*source);
    EXPECT_EQ(copy.p, target);
    EXPECT_TRUE(copy.own);
    // The source keeps the pointer but not the ownership, so destroying it leaves the target alive
    // for the copy.
    EXPECT_EQ(source->p, target);
    EXPECT_FALSE(source->own);
    source.reset();
    EXPECT_EQ(deaths, 0);
    copy << "alive";
    EXPECT_EQ(target->text, "alive");
    // Deletes the owned target, so target must not be used from here on; later writes to copy are
    // dropped.
    copy.detach();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(copy.p, nullptr);
    EXPECT_FALSE(copy.own);
    copy << "dropped";
    EXPECT_EQ(deaths, 1);
}

// Neither the error value nor the number format travels with the copy, unlike with EchoStream,
// whose copy keeps its format.
TEST(pTextStream, CopyStartsWithDefaultFormat)
{
    pTextStream source;
    source.err = 3;
    source.format.d = "%.1f";
    const pTextStream copy(source);
    EXPECT_EQ(copy.err, 0);
    EXPECT_EQ(std::string(copy.format.d), "%g");
}

TEST(pTextStream, AttachDetachAndAssignment)
{
    int deaths = 0;
    Counted kept(&deaths);
    {
        pTextStream s(new Counted(&deaths), true);
        s.attach(&kept, false);
        EXPECT_EQ(deaths, 1);  // the owned target went with the attach
        s << "k";
        EXPECT_EQ(kept.text, "k");
        s.attach(new Counted(&deaths), true);
        EXPECT_EQ(deaths, 1);  // the borrowed one is left alone

        pTextStream other(new Counted(&deaths), true);
        other = s;  // drops other's target, takes s's with its ownership
        EXPECT_EQ(deaths, 2);
        EXPECT_TRUE(other.own);
        EXPECT_FALSE(s.own);
        // Self-assignment through a reference. Dropping the old target first would delete the very
        // one being taken over, so the count has to stay at 2.
        pTextStream& alias = other;
        other = alias;
        EXPECT_TRUE(other.own);
        EXPECT_EQ(deaths, 2);
    }
    // The kept object is on the stack and dies after this check, so it is not in the count.
    EXPECT_EQ(deaths, 3);  // s owned nothing any more; other deleted its target once
    pTextStream none;
    none << "dropped" << 1;
    none.detach();
    EXPECT_EQ(none.p, nullptr);
}

TEST(pTextStream, DestructorReportsFailingTarget)
{
    std::ostringstream captured;
    // Destructor failures are reported on std::cout, so its buffer is swapped for the duration and
    // must be put back before captured goes away.
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    {
        pTextStream s(new ThrowingOnDestruction, true);
    }
    {
        // Deep in a chain the failure is caught by the nearest owner.
        TabbedTextStream chain{EchoStream(Recorder(nullptr), TextStream())};
        // The chain owns a copy of the EchoStream, reached through p. Its s1 reports the failure
        // and swallows it, so the outer owner prints nothing and each block adds exactly one line.
        static_cast<EchoStream*>(chain.p)->s1.attach(new ThrowingOnDestruction, true);
    }
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "error detaching stream\nerror detaching stream\n");

    pTextStream direct(new ThrowingOnDestruction, true);
    EXPECT_THROW(direct.detach(), std::runtime_error);
    // An explicit detach lets the exception through, but the pointer is already cleared, so the
    // destructor does not delete the target a second time.
    EXPECT_EQ(direct.p, nullptr);
    EXPECT_FALSE(direct.own);

    int deaths = 0;
    auto* next = new Counted(&deaths);
    pTextStream attaching(new ThrowingOnDestruction, true);
    EXPECT_THROW(attaching.attach(next, true), std::runtime_error);
    // Even when deleting the old target throws, the new one is attached and owned, so it is not
    // leaked.
    EXPECT_EQ(attaching.p, next);
    EXPECT_TRUE(attaching.own);
}

TEST(EchoStream, OrderSwitchesAndDestruction)
{
    Log log;
    {
        EchoStream echo(Recorder(&log, "1"), Recorder(&log, "2"));
        log.clear();  // the temporaries' destructions
        echo << "t";
        echo.on[0] = false;
        echo << "u";
        echo.on[0] = true;
        echo.switch_off(1);
        echo << "v";
        echo.switch_on(1);
        echo.switch_off(0);
        // Indexes 2 and -1 are out of range and change nothing. With output 0 off and output 1 on,
        // "w" reaches only the second recorder.
        echo.switch_off(2);
        echo.switch_on(-1);
        echo << "w";
        echo.switch_on(0);
        echo << "x";
        EXPECT_EQ(log, (Log{"1:t", "2:t", "2:u", "1:v", "2:w", "1:x", "2:x"}));
        log.clear();
    }
    // The second target is destroyed before the first, the reverse of the order in which they are
    // written.
    EXPECT_EQ(log, (Log{"~2", "~1"}));
}

TEST(EchoStream, CopyMovesBothTargets)
{
    int deaths = 0;
    auto source = std::make_unique<EchoStream>(Counted(&deaths), Counted(&deaths));
    deaths = 0;  // the temporaries
    source->on[1] = false;
    source->format.d = "%.2f";
    EchoStream copy(*source);
    EXPECT_FALSE(copy.on[1]);
    EXPECT_EQ(std::string(copy.format.d), "%.2f");
    source.reset();
    EXPECT_EQ(deaths, 0);
    copy << 1.0;
    // "1.00" shows that the copied %.2f was applied before the text was passed on.
    EXPECT_EQ(static_cast<Counted*>(copy.s1.p)->text, "1.00");
}

TEST(TabbedTextStream, IndentationWriteSequences)
{
    struct Case {
        int tab;
        std::vector<const char*> writes;
        Log expected;
    };
    // Indentation is delayed until more text arrives: "a\n" followed by "" writes no tab, but "b"
    // then gets one. Each tab is a write of its own. The first line is never indented, while an
    // empty later line is, so "\n", "\n" gives a tab before the second break.
    const Case cases[] = {
        {2, {"x\ny"}, {"x\n", "\t", "\t", "y"}},
        {1, {"a\nb\n", "c"}, {"a\n", "\t", "b\n", "\t", "c"}},
        {1, {"a\n", "", "b"}, {"a\n", "\t", "b"}},
        {1, {"a\n", ""}, {"a\n"}},
        {1, {"", "a"}, {"a"}},
        {1, {"a\n\nb"}, {"a\n", "\t", "\n", "\t", "b"}},
        {1, {"\n"}, {"\n"}},
        {1, {"\n", "\n"}, {"\n", "\t", "\n"}},
        {0, {"a\nb\n", "c"}, {"a\n", "b\n", "c"}},
        {3, {"p", "q\n", "r"}, {"p", "q\n", "\t", "\t", "\t", "r"}},
    };
    for (const Case& c : cases) {
        Log log;
        TabbedTextStream s{Recorder(&log)};
        s.tab = c.tab;
        for (const char* w : c.writes)
            s << w;
        EXPECT_EQ(log, c.expected) << "tab " << c.tab << ", first text \"" << c.writes[0] << '"';
    }
}

// A single text with very many line breaks is written line by line at constant stack depth (a host
// thread's stack is not large): every line but the first gets its indentation.
TEST(TabbedTextStream, TextWithManyLineBreaks)
{
    const int lines = 200000;
    std::string text;
    for (int k = 0; k < lines; ++k) text += "ab\n";
    text += "z";
    StringStream collected;
    TabbedTextStream s{collected};
    s.tab = 1;
    s << text.c_str();
    const TabbedTextStream& t = s;
    // The text is read from the stream's own target, not from collected, which was only handed
    // over to the constructor.
    const std::string& got = static_cast<const StringStream&>(*t.p);
    std::string expected = "ab\n";
    for (int k = 1; k < lines; ++k) expected += "\tab\n";
    expected += "\tz";
    EXPECT_EQ(got.size(), expected.size());
    // Compared with ==, because EXPECT_EQ would print and diff two texts of 800,001 characters on
    // failure.
    EXPECT_TRUE(got == expected);
}

// Indentation before every character that starts a line after a line break, however the text is split.
TEST(TabbedTextStream, MatchesReferenceOnRandomSplits)
{
    std::mt19937 rng(2024);
    // The line break is listed twice, so about half the characters are breaks and empty lines are
    // frequent. The modulus 4 leaves out the terminating null.
    const char alphabet[] = "ab\n\n";
    for (int round = 0; round < 300; ++round) {
        const int tab = static_cast<int>(rng() % 4);
        Log log;
        TabbedTextStream s{Recorder(&log)};
        s.tab = tab;
        std::string all;
        for (int piece = 0, n = static_cast<int>(rng() % 8); piece < n; ++piece) {
            std::string text;
            for (int k = 0, len = static_cast<int>(rng() % 6); k < len; ++k)
                text += alphabet[rng() % 4];
            all += text;
            s << text.c_str();
        }
        std::string expected;
        // The reference works on the joined text, ignoring the splits. With tab 1, "a\n\nb"
        // becomes "a\n\t\n\tb"; a break at the very end adds nothing, since no character follows
        // it.
        for (size_t i = 0; i < all.size(); ++i) {
            if (i > 0 && all[i - 1] == '\n')
                expected.append(static_cast<size_t>(tab), '\t');
            expected += all[i];
        }
        std::string got;
        for (const std::string& w : log) {
            EXPECT_FALSE(w.empty());
            // A write holds at most one line break, and only at its end.
            const auto brk = w.find('\n');
            EXPECT_TRUE(brk == std::string::npos || brk + 1 == w.size()) << w;
            got += w;
        }
        ASSERT_EQ(got, expected) << "tab " << tab;
    }
}

TEST(TabbedTextStream, WithoutTargetDropsAndCopyMovesOwnership)
{
    int deaths = 0;
    auto source = std::make_unique<TabbedTextStream>(Counted(&deaths));
    deaths = 0;
    source->tab = 1;
    *source << "a\n";
    TabbedTextStream copy(*source);
    source.reset();
    EXPECT_EQ(deaths, 0);
    copy << "b";
    // The break went through the source and "b" through the copy, so the pending indentation and
    // the tab count have moved along with the target.
    EXPECT_EQ(static_cast<Counted*>(copy.p)->text, "a\n\tb");
    copy.detach();
    EXPECT_EQ(deaths, 1);
    copy << "c\n" << "d";
}

TEST(TabbedTextStream, ChainIsDeletedFromTheTopDown)
{
    Log log;
    {
        pTextStream top(TabbedTextStream(EchoStream(Recorder(&log, "first"), Recorder(&log, "second"))));
        log.clear();
        top << "x\n";
        EXPECT_EQ(log, (Log{"first:x\n", "second:x\n"}));
        log.clear();
    }
    // One entry for each recorder also shows that no layer deleted a target twice.
    EXPECT_EQ(log, (Log{"~second", "~first"}));
}

TEST(StringStream, Collects)
{
    StringStream s;
    s << "n=" << 12 << ' ' << "\n" << 0.5;
    // The ' ' between 12 and the line break is a single character and is ignored, so no space
    // appears.
    EXPECT_EQ(std::string(s), "n=12\n0.5");
    StringStream seeded("seed:");
    seeded << 1;
    EXPECT_EQ(std::string(seeded), "seed:1");
    EXPECT_EQ(seeded.ReverseFind(':'), 4);
    EXPECT_EQ(std::string(StringStream(nullptr)), "");
}

class Batches : public BufferedTextStream {
public:
    Log batches;

protected:
    void flushString(const char* text) override { batches.push_back(text); }
};

TEST(BufferedTextStream, FlushesOnLineBreaks)
{
    struct Case {
        std::vector<const char*> writes;
        Log expected;
    };
    // A write containing a line break flushes the whole buffer, including text after the break:
    // "a\nb" goes out at once. Trailing breaks are removed and inner ones kept. Text without a
    // break stays buffered, as "c" does in the second case, and a lone break flushes an empty
    // string.
    const Case cases[] = {
        {{"a", "b", "c"}, {}},
        {{"a", "b\n\n", "c"}, {"ab"}},
        {{"a\nb", "c\n"}, {"a\nb", "c"}},
        {{"\n"}, {""}},
        {{"x", "", "\n", "y\n\n\n"}, {"x", "y"}},
    };
    for (const Case& c : cases) {
        Batches s;
        for (const char* w : c.writes)
            s << w;
        EXPECT_EQ(s.batches, c.expected);
    }
    Batches numbers;
    numbers << "v=" << 7 << "\n";
    EXPECT_EQ(numbers.batches, (Log{"v=7"}));
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> serial{0};
        // Process id and serial number together keep the directories of parallel test processes
        // and of successive tests apart.
        dir = fs::temp_directory_path() /
              ("rungcut_streams_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }

    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary closes the file at the end of the statement, so the text is on disk before a
    // stream opens it.
    static void put(const std::string& p, const char* text) { std::ofstream(p, std::ios::binary) << text; }

    fs::path dir;
};

TEST_F(FileStreamTest, AppendKeepsAndOtherwiseEmpties)
{
    struct Case {
        bool append;
        bool exists;
        const char* expected_after_open;
    };
    const Case cases[] = {
        {true, true, "old\n"},
        {false, true, ""},
        {true, false, ""},
        {false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string p = path("file.txt");
        // The cases share one file name, so what the previous case left must go first.
        fs::remove(p);
        if (c.exists)
            put(p, "old\n");
        FileStream s(p, c.append);
        EXPECT_EQ(read(p), c.expected_after_open) << "append " << c.append << ", exists " << c.exists;
        // Every write is in the file before write returns.
        s << "new" << 5;
        EXPECT_EQ(read(p), std::string(c.expected_after_open) + "new5");
    }
}

TEST_F(FileStreamTest, ClearOverwritesFromTheStart)
{
    for (bool append : {false, true}) {
        const std::string p = path("clear.txt");
        put(p, "");
        FileStream s(p.c_str(), append);
        s << "abc";
        s.clear();
        s << "xy";
        // clear moves back to the start without shortening the file: "xy" replaces "ab" and the
        // "c" remains. This holds in append mode too, where writes would otherwise go to the end.
        EXPECT_EQ(read(p), "xyc") << "append " << append;
    }
    // Here the old text was in the file before the stream opened it, and clear still goes back to
    // the start of the file, not to where appending began.
    const std::string p = path("kept.txt");
    put(p, "abc");
    FileStream s(p, true);
    s.clear();
    s << "xy";
    EXPECT_EQ(read(p), "xyc");
}

TEST_F(FileStreamTest, MissingDirectoryIsSilent)
{
    const std::string p = path("missing/file.txt");
    Log log;
    {
        // The file cannot be opened, yet its stream accepts writes and the second output still
        // gets its text.
        EchoStream echo(FileStream(p, false), Recorder(&log));
        echo << "still " << 1 << "\n";
        FileStream appending(p, true);
        appending << "x";
        appending.clear();
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(log, (Log{"still ", "1", "\n"}));
}

TEST_F(FileStreamTest, CopyMovesTheFile)
{
    const std::string p = path("moved.txt");
    auto source = std::make_unique<FileStream>(p, false);
    *source << "a";
    source->format.d = "%.1f";
    FileStream copy(*source);
    // The open file passes to the copy, and the source is left with null and drops its writes.
    EXPECT_EQ(source->filestream, nullptr);
    EXPECT_EQ(std::string(copy.format.d), "%g");
    *source << "dropped";
    source.reset();
    copy << "b";
    FileStream assigned;
    assigned = copy;
    assigned << "c";
    copy << "dropped";
    // The same open file was passed on twice, so each new owner continues at the current position
    // and the letters follow one another.
    EXPECT_EQ(read(p), "abc");
}

}  // namespace
