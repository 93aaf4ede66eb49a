/*
 * These tests check the debug channels in two ways. The fixture cases start a separate probe
 * program in a scratch directory, because opening and emptying the log files happens while a
 * program loads, and then compare its standard output with the files left under `log`. The old
 * files must therefore be written before the probe is started. The remaining cases look at the
 * channels inside the test process itself, by capturing `std::cout` and by walking the chain of
 * stream objects.
 */
#include "code/debug/logs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened also reads as "", so a caller that expects an empty file has to
// check separately that it exists.
std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoadTimeChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory; leftovers under a reused id are removed next.
        dir = fs::temp_directory_path() / ("rungcut_logs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the probe with `dir` as its current directory; returns its standard output.
    std::string run(const char* argument)
    {
        // With `exec` the probe replaces the shell, so `pclose` reports the probe's own end, and
        // death by a signal fails the WIFEXITED check. A failed `cd` gives a nonzero status too.
        const std::string command =
            "cd '" + dir.string() + "' && exec '" RUNGCUT_LOGS_PROBE "' " + argument;
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (!pipe)
            return "";
        std::string out;
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            out.append(buf, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return out;
    }

    // Gives each log file some content, so that emptying it at load can be told from never
    // touching it.
    void fill_old_logs()
    {
        fs::create_directories(dir / "log");
        for (const char* name : {"out1.txt", "output.txt", "errors.log"})
            std::ofstream(dir / "log" / name) << "old content of " << name << "\n";
    }

    fs::path dir;
};

TEST_F(LoadTimeChannels, FilesAreEmptiedAtLoad)
{
    fill_old_logs();
    EXPECT_EQ(run("quiet"), "");
    for (const char* name : {"out1.txt", "output.txt", "errors.log"}) {
        ASSERT_TRUE(fs::exists(dir / "log" / name)) << name;
        EXPECT_EQ(read(dir / "log" / name), "") << name;
    }
}

TEST_F(LoadTimeChannels, ChannelsReachTheirFilesAndStandardOutput)
{
    fill_old_logs();
    EXPECT_EQ(run("write"), "stream 1\nerrstream 0x2\nstream again\n");
    EXPECT_EQ(read(dir / "log" / "output.txt"), "stream 1\nstream again\n");
    EXPECT_EQ(read(dir / "log" / "errors.log"), "errstream 0x2\n");
    EXPECT_EQ(read(dir / "log" / "out1.txt"), "out1 0.5\n");
}

TEST_F(LoadTimeChannels, MissingLogDirectoryLeavesStandardOutput)
{
    EXPECT_EQ(run("write"), "stream 1\nerrstream 0x2\nstream again\n");
    EXPECT_FALSE(fs::exists(dir / "log"));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(Channels, StandardOutputStreamAndNull)
{
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    debug::stdoutStream copy(debug::stdoutStream::the_stream);
    copy << "a" << 1 << "\n";
    debug::stdoutStream::the_stream.write(nullptr);
    txt::TextStream::null << "discarded" << 2;
    // Must come before `captured` goes out of scope, or `std::cout` would keep a dangling buffer.
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "a1\n");
    EXPECT_EQ(&txt::TextStream::null.write("x"), &txt::TextStream::null);
}

TEST(Channels, ChainsAsBuiltAtLoad)
{
    // Each global channel owns an indenting stream at depth 0; only out1 lacks the echo to standard output.
    for (txt::pTextStream* channel : {&debug::out1, &debug::stream, &debug::errstream}) {
        EXPECT_TRUE(channel->own);
        auto* tabbed = dynamic_cast<txt::TabbedTextStream*>(channel->p);
        ASSERT_NE(tabbed, nullptr);
        EXPECT_EQ(tabbed->tab, 0);
        auto* echo = dynamic_cast<txt::EchoStream*>(tabbed->p);
        if (channel == &debug::out1) {
            EXPECT_NE(dynamic_cast<txt::FileStream*>(tabbed->p), nullptr);
            continue;
        }
        ASSERT_NE(echo, nullptr);
        EXPECT_NE(dynamic_cast<txt::FileStream*>(echo->s1.p), nullptr);
        EXPECT_NE(dynamic_cast<debug::stdoutStream*>(echo->s2.p), nullptr);
    }
}

}  // namespace
