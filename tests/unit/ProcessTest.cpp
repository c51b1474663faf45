/*
 * Checks how a command line is split into arguments and how ExecutaPrograma starts programs, both
 * waiting and not waiting. The launch tests write small shell scripts into a temporary folder, run
 * them, and judge the result by the files the scripts leave there. A script writes to a .tmp name
 * and then renames it, so a result file that exists is already complete. The launch tests share
 * the process environment and its child list, so each one restores PATH and checks for leftover
 * children where that matters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sys/Process.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

TEST(SplitCommandLine, ReadsArgumentsAsACommandLine) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* label;
        std::string in;
        Args out;
    };
    // Each row pairs raw text with the exact arguments expected. Quotes group text without ending
    // a word, so --name="Loja 1" gives the single argument --name=Loja 1, and "" still yields an
    // empty argument. A backslash escapes a quote inside double quotes but stays literal outside
    // quotes.
    const Case cases[] = {
        {.label = "empty", .in = "", .out = {}},
        {.label = "blanks only", .in = "  \t ", .out = {}},
        {.label = "plain words", .in = "-a  --b=1\tc", .out = {"-a", "--b=1", "c"}},
        {.label = "double quotes group blanks", .in = "\"/tmp/a b/c\" d", .out = {"/tmp/a b/c", "d"}},
        {.label = "single quotes group blanks", .in = "'x  y' z", .out = {"x  y", "z"}},
        {.label = "quotes inside a word", .in = "--name=\"Loja 1\"", .out = {"--name=Loja 1"}},
        {.label = "empty quoted argument", .in = "a \"\" b", .out = {"a", "", "b"}},
        {.label = "escaped quote in double quotes", .in = "\"say \\\"hi\\\"\"", .out = {"say \"hi\""}},
        {.label = "backslash outside quotes stays", .in = "C:\\dir\\x", .out = {"C:\\dir\\x"}},
        {.label = "unclosed quote runs to the end", .in = "\"a b", .out = {"a b"}},
        {.label = "shell characters are plain text",
         .in = "; rm -rf x | $(id) `id` &",
         .out = {";", "rm", "-rf", "x", "|", "$(id)", "`id`", "&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SplitCommandLine(c.in), c.out);
    }
}

class ExecutaProgramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/quelvo-exec-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
        const char* path = std::getenv("PATH");
        // Copied into a string because a later setenv may invalidate the pointer that getenv
        // returned.
        FOldPath = path ? path : "";
    }
    void TearDown() override {
        // PATH belongs to the whole process, so a changed value would otherwise leak into the
        // tests that run next.
        setenv("PATH", FOldPath.c_str(), 1);
        fs::remove_all(FDir);
    }

    std::string Script(const std::string& name, const std::string& body) {
        const fs::path p = FDir / name;
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before it is made executable and run.
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits for a file that a detached program writes; gives up after 10 seconds.
    static bool WaitForFile(const fs::path& p) {
        for (int i = 0; i < 1000; ++i) {
            if (fs::exists(p)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // With WNOHANG, waitpid returns 0 for a child still running and a pid for one that has ended
    // but was not collected; only -1 with ECHILD means there are none. A call that finds an ended
    // child also reaps it, so asking twice can give different answers.
    static bool HasChildren() { return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD; }

    fs::path FDir;
    std::string FOldPath;
};

TEST_F(ExecutaProgramaTest, WaitRunsTheProgramToItsEndWithoutAShell) {
    // Writes one argument per line, then a last line, into the file named by the first argument.
    const std::string script = Script("grava.sh",
                                      "out=\"$1\"; shift\nfor a; do echo \"[$a]\"; done > \"$out.tmp\"\n"
                                      "sleep 0.2\necho fim >> \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    const fs::path out = FDir / "saída com espaço.txt";
    const fs::path pwned = FDir / "pwned";
    // The leading blanks and the trailing line break must vanish, while the shell syntax must
    // arrive as text. Without a shell, $(touch X) is merely two words, "$(touch" and "X)", and the
    // file pwned is never created.
    const std::string parameters = "  \"" + out.string() + "\" um 'dois três' ; touch " + pwned.string() +
                                   " $(touch " + pwned.string() + ")\r\n";
    ExecutaPrograma("  " + script + " \t", parameters, true, 5);

    // The script renames its output only after the sleep, so a call that returned early would find
    // no file here.
    ASSERT_TRUE(fs::exists(out)) << "returned before the program ended";
    EXPECT_EQ(Read(out), "[um]\n[dois três]\n[;]\n[touch]\n[" + pwned.string() + "]\n[$(touch]\n[" +
                             pwned.string() + ")]\nfim\n");
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_FALSE(HasChildren());
}

TEST_F(ExecutaProgramaTest, NoWaitReturnsAtOnceAndLeavesNoChildBehind) {
    // The program cannot finish before the test lets it (or 10 seconds pass).
    const fs::path go = FDir / "go", out = FDir / "out";
    const std::string script = Script("espera.sh",
                                      "i=0\nwhile [ ! -e \"$1\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
                                      "i=$((i+1)); done\necho \"$2\" > \"$3.tmp\"; mv \"$3.tmp\" \"$3\"\n");
    ExecutaPrograma(script, go.string() + " 'feito agora' " + out.string(), false, 5);

    // The go file does not exist yet, so output at this point would mean the call blocked until
    // the script's loop ran out.
    EXPECT_FALSE(fs::exists(out)) << "waited for the program";
    EXPECT_FALSE(HasChildren()) << "the started program is still our child";
    std::ofstream(go) << "";
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(Read(out), "feito agora\n");
}

TEST_F(ExecutaProgramaTest, NoWaitFindsBareNamesInPathAndOpensDocuments) {
    const fs::path bin = FDir / "bin";
    fs::create_directory(bin);
    const fs::path opened = FDir / "opened", ran = FDir / "ran";
    Script("bin/xdg-open", "echo \"$#:$1\" > \"" + opened.string() + ".tmp\"; mv \"" + opened.string() +
                               ".tmp\" \"" + opened.string() + "\"\n");
    // Written aside and moved into place: the file must not be seen before its text is in it.
    Script("bin/quelvo-teste", "echo \"$1\" > \"" + ran.string() + ".tmp\"; mv \"" + ran.string() +
                                   ".tmp\" \"" + ran.string() + "\"\n");
    // The test folder comes first so that its xdg-open is found before an installed one; the old
    // PATH stays behind it because the scripts still need mv.
    setenv("PATH", (bin.string() + ":" + FOldPath).c_str(), 1);

    const fs::path document = FDir / "leia-me.txt";
    std::ofstream(document) << "texto";
    ExecutaPrograma(document.string(), "--ignorado", false, 5);
    ASSERT_TRUE(WaitForFile(opened));
    // The script prints its argument count first, so "1:" proves that --ignorado was not passed on
    // to the opener.
    EXPECT_EQ(Read(opened), "1:" + document.string() + "\n");

    ExecutaPrograma("quelvo-teste", "ok", false, 5);
    ASSERT_TRUE(WaitForFile(ran));
    EXPECT_EQ(Read(ran), "ok\n");
}

TEST_F(ExecutaProgramaTest, ProgramThatCannotStartIsSilent) {
    const fs::path document = FDir / "nao-executavel.txt";
    std::ofstream(document) << "texto";
    setenv("PATH", FDir.c_str(), 1);  // no desktop opener either
    struct Case {
        const char* label;
        std::string path;
        bool wait;
    };
    const Case cases[] = {
        {.label = "missing, wait", .path = (FDir / "nao-existe").string(), .wait = true},
        {.label = "missing, no wait", .path = (FDir / "nao-existe").string(), .wait = false},
        {.label = "bare name not in PATH, wait", .path = "quelvo-nao-existe", .wait = true},
        {.label = "empty path, no wait", .path = "  ", .wait = false},
        {.label = "not executable, wait", .path = document.string(), .wait = true},
        {.label = "not executable, no opener", .path = document.string(), .wait = false},
        {.label = "a folder, wait", .path = FDir.string(), .wait = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NO_THROW(ExecutaPrograma(c.path, "x", c.wait, 5));
        // A child created for a launch that then failed must be gone as well, even when the caller
        // asked not to wait.
        EXPECT_FALSE(HasChildren());
    }
}

}  // namespace
}  // namespace quelvo
