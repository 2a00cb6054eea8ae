// mpi blocks as the launcher sees them: its argument vector and
// environment for the settings and options, and the script it is given
// (the sent data and functions, then the block as written). A stand-in
// launcher prints what it got; the real jobs are run in tests/mpi.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

// Prints its arguments on one line (the runner and the script by role),
// the environment the job needs, then the script.
const char *const stand_in =
    "#!/bin/sh\n"
    "script=''\n"
    "for a; do\n"
    "  case \"$a\" in\n"
    "    */mpi_*.inp) printf 'SCRIPT '; script=\"$a\" ;;\n"
    "    *sikvompi) printf 'RUNNER ' ;;\n"
    "    *) printf '%s ' \"$a\" ;;\n"
    "  esac\n"
    "done\n"
    "echo\n"
    "echo \"hwloc=$HWLOC_COMPONENTS omp=$OMP_NUM_THREADS dot=$SIKVO4PY_DOTDIR root=$OMPI_ALLOW_RUN_AS_ROOT\"\n"
    "cat \"$script\"\n";

// Runs script text through the base fixture with a shell script in the launcher's place, and reads
// what that printed from the print buffer. A test calls use_settings() before script(), so that
// the block finds the launcher, hosts file and variant it is to use.
struct MpiBlock : dataset_script_fixture {
    std::string launcher = std::string(test_home_dir()) + "/stand_in_mpiexec";

    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        ASSERT_TRUE(g_file_set_contents(launcher.c_str(), stand_in, -1, nullptr));
        // g_file_set_contents() creates the file without execute permission, so it could not be
        // started as a program before this.
        g_chmod(launcher.c_str(), 0755);
    }
    void TearDown() override
    {
        // The settings are made through calls that take no object, so they would outlast the
        // fixture and leave the next test with this one's launcher.
        use_settings("", "", "OpenMPI");
        dataset_script_fixture::TearDown();
    }
    void use_settings(const char *mpiexec, const char *hosts, const char *variant)
    {
        sikvo_paths p{};
        g_strlcpy(p.mpiexec, mpiexec, MAXLEN);
        g_strlcpy(p.mpi_hosts, hosts, MAXLEN);
        sikvo_set_paths(&p);
        set_mpi_variant(variant);
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
    std::string first_line() { return out().substr(0, out().find('\n')); }
};

TEST_F(MpiBlock, TheLauncherGetsTheSettingsAndOptions)
{
    struct Case {
        const char *variant, *hosts, *options, *argv, *omp;
    };
    const Case cases[] = {
        {"OpenMPI", "", "--np=3", "--oversubscribe -np 3 RUNNER -q SCRIPT ", ""},
        {"OpenMPI", "/etc/sikvo.hosts", "--omp-threads=2 --single-rng",
         "--hostfile /etc/sikvo.hosts -x OMP_NUM_THREADS RUNNER -q -s SCRIPT ", "2"},
        {"OpenMPI", "/etc/sikvo.hosts", "--local --np=2", "--oversubscribe -np 2 RUNNER -q SCRIPT ", ""},
        {"MS-MPI", "", "", "--oversubscribe RUNNER -q SCRIPT ", ""},
        {"MPICH", "/etc/sikvo.hosts", "--np=2 --omp-threads=4",
         "-f /etc/sikvo.hosts -genv OMP_NUM_THREADS 4 -np 2 RUNNER -q SCRIPT ", "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.options);
        use_settings(launcher.c_str(), c.hosts, c.variant);
        ASSERT_EQ(script(std::string("mpi ") + c.options + "\nprint \"hi\"\nend mpi\n"), 0) << sikvo_errmsg_get();
        EXPECT_EQ(first_line(), c.argv);
        // the launcher's hardware probe keeps away from X displays
        const std::string env = std::string("hwloc=-gl omp=") + c.omp + " dot=" + sikvo_dotdir();
        // The text runs on to " dot=" so that an empty omp has to match exactly: "omp= dot=" is
        // not found in "omp=2 dot=".
        EXPECT_NE(out().find(env), std::string::npos) << out();
        // Open MPI refuses to start jobs for root unless the environment allows it, so this is
        // checked when the tests themselves run as root.
        if (geteuid() == 0 && strcmp(c.variant, "MPICH") != 0) {
            EXPECT_NE(out().find(" root=1\n"), std::string::npos) << out();
        }
    }
}

TEST_F(MpiBlock, TheScriptCarriesTheSentDataAndFunctionsThenTheBlockAsWritten)
{
    use_settings(launcher.c_str(), "", "OpenMPI");
    // Indentation, a trailing comment and a continued line would be altered by a parser that
    // tidies its input; the search for the block below needs them byte for byte.
    const std::string body = "  series y = x * $mpirank   # kept\n"
                             "  printf \"%g\\n\", \\\n"
                             "     sum(y)\n";
    ASSERT_EQ(script("nulldata 5\nseries x = 2\nsmpl 2 4\n"
                     "function scalar triple(scalar v)\n  return 3 * v\nend function\n"
                     "mpi --send-data --send-functions\n" + body + "end mpi\n"), 0)
        << sikvo_errmsg_get();
    const std::string o = out();
    const size_t open = o.find("open \"" + std::string(sikvo_dotdir()) + "mpi_data_");
    const size_t smpl = o.find("\nsmpl 2 4\n");
    // The function comes back without the indentation of its body, unlike the block, which keeps
    // its own.
    const size_t fn = o.find("\nfunction scalar triple(scalar v)\nreturn 3 * v\nend function\n");
    const size_t block = o.find("\n" + body);
    ASSERT_NE(open, std::string::npos) << o;
    EXPECT_NE(o.find(".sdxb\" --quiet\n", open), std::string::npos) << o;
    // npos is the largest size_t, so a missing smpl or fn breaks the chain by itself. A missing
    // block would still satisfy fn < block and needs its own test.
    EXPECT_TRUE(open < smpl && smpl < fn && fn < block && block != std::string::npos) << o;

    // without the options nothing is sent, and the job's files are gone
    ASSERT_EQ(script("mpi\nprint \"plain\"\nend mpi\n"), 0) << sikvo_errmsg_get();
    // The first run printed both words, so these searches need a buffer that holds the second run
    // alone.
    EXPECT_EQ(out().find("open "), std::string::npos) << out();
    EXPECT_EQ(out().find("function "), std::string::npos) << out();
    GDir *dir = g_dir_open(sikvo_dotdir(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    while (const char *name = g_dir_read_name(dir)) EXPECT_NE(strncmp(name, "mpi_", 4), 0) << name;
    g_dir_close(dir);
}

TEST_F(MpiBlock, RefusalsAndFailuresNameTheirCause)
{
    const std::string failing = std::string(test_home_dir()) + "/failing_mpiexec";
    ASSERT_TRUE(g_file_set_contents(failing.c_str(), "#!/bin/sh\necho 'job: out of slots' >&2\nexit 2\n", -1,
                                    nullptr));
    g_chmod(failing.c_str(), 0755);
    struct Case {
        const char *mpiexec, *script, *message, *output;
    };
    const std::string nodata = "mpi --send-data\nend mpi\n";
    const Case cases[] = {
        {launcher.c_str(), "mpi --np=0\nend mpi\n", "mpi: the option --np needs a positive number, not 0", ""},
        {launcher.c_str(), "mpi --omp-threads=x\nend mpi\n", "'x' is not an integer", ""},
        {launcher.c_str(), nodata.c_str(), "mpi --send-data: there are no data to send", ""},
        {"/nonexistent/mpiexec", "mpi\nend mpi\n", "mpi: the MPI launcher '/nonexistent/mpiexec' was not found", ""},
        {failing.c_str(), "mpi\nend mpi\n", "mpi: failing_mpiexec ended with an error (exit status 2)",
         "job: out of slots\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        use_settings(c.mpiexec, "", "OpenMPI");
        EXPECT_NE(script(c.script), 0);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(out(), c.output);
        EXPECT_FALSE(sikvo_compiling_python(nullptr));
        sikvo_error_clear();
    }
}

} // namespace
