// Function packages: loading with their checks, what the functions and
// parameters say of themselves, calls from scripts and from C, installing
// local and zip packages, makepkg, and the packages that are refused.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// Gives the full path of a package file in the "packages" directory of the test fixtures.
std::string fixture(const char *name)
{
    return test_fixture_path((std::string("packages/") + name).c_str());
}

// Returns the whole file as text, or an empty string if it cannot be opened.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The base fixture supplies the dataset, the printer and script(), which the tests use to run
// command text. Packages, the data access setting and installed files live outside that dataset,
// so TearDown has to undo them itself.
struct PkgTest : dataset_script_fixture {
    void TearDown() override
    {
        // FunctionsStayInsideTheCallersSampleUnlessAllowed switches full access on and leaves it
        // on, so it is reset here for the tests that follow.
        allow_full_data_access(0);
        dataset_script_fixture::TearDown();
        // The name is appended without a separator, so sikvo_dotdir() is expected to end in one.
        // Removing the directory keeps a package installed by one test from being found by name in
        // another.
        std::string inst = std::string(sikvo_dotdir()) + "functions";
        sikvo_deltree(inst.c_str());
    }

    // Loads the package and returns its main function, or null if the function is not there;
    // callers assert on that. The check inside is EXPECT because a fatal assertion cannot be used
    // in a function that returns a value.
    ufunc *load_alltypes()
    {
        EXPECT_EQ(load_XML_functions_file(fixture("alltypes.spk").c_str(), OPT_NONE, prn), 0)
            << sikvo_errmsg_get();
        return get_user_function_by_name("alltypes");
    }
};

TEST_F(PkgTest, PropertiesAndParametersOfALoadedPackage)
{
    ufunc *fn = load_alltypes();
    ASSERT_NE(fn, nullptr);
    function_package *pkg = get_function_package_by_name("alltypes");
    ASSERT_EQ(sikvo_function_get_package(fn), pkg);

    char *name = nullptr, *version = nullptr, *label = nullptr, *attach = nullptr;
    // The start values differ from the expected ones, so a property that is never written shows
    // up: access starts at -1 and has to become 0.
    int dreq = -1, minver = 0, main_id = -2, access = -1;
    int *gui_pub = nullptr;
    // The arguments are pairs of key and address, closed by a null pointer. The address must fit
    // the key, char ** for strings, int * for numbers and int ** for the list, as the compiler
    // cannot check variadic arguments.
    ASSERT_EQ(function_package_get_properties(pkg, "name", &name, "version", &version, "label", &label,
                                              "menu-attachment", &attach, "data-requirement", &dreq,
                                              "min-version", &minver, "gui-main-id", &main_id,
                                              "wants-data-access", &access, "gui-publist", &gui_pub,
                                              nullptr), 0);
    EXPECT_STREQ(name, "alltypes");
    EXPECT_STREQ(version, "1.1");
    EXPECT_STREQ(label, "All argument types");
    EXPECT_STREQ(attach, "MAINWIN/Tools");
    EXPECT_EQ(dreq, FN_NEEDS_DATA);
    EXPECT_EQ(minver, sikvo_version_number("2026a"));
    EXPECT_EQ(main_id, user_function_index_by_name("alltypes", pkg));
    EXPECT_EQ(access, 0);
    // the bundle printer and the private helper are not offered
    std::vector<std::string> offered;
    // gui_pub[0] holds the length and the function numbers follow from 1. The list may be null,
    // which would leave offered empty and fail the comparison below.
    for (int i = 1; gui_pub && i <= gui_pub[0]; i++) offered.push_back(user_function_name_by_index(gui_pub[i]));
    EXPECT_EQ(offered, (std::vector<std::string>{"alltypes", "alltypes_mean", "alltypes_twice"}));
    // The strings and the list belong to the caller, so they are freed here.
    free(name);
    free(version);
    free(label);
    free(attach);
    free(gui_pub);
    int bad = 0;
    // An unknown key is an error and is not passed over.
    EXPECT_NE(function_package_get_properties(pkg, "no-such-key", &bad, nullptr), 0);

    EXPECT_EQ(user_func_get_return_type(fn), TYPE_BUNDLE);
    EXPECT_TRUE(user_func_must_assign(get_user_function_by_name("alltypes_mean")));
    EXPECT_TRUE(user_func_is_private(get_user_function_by_name("secret")));
    // Fatal, because the loop below reads parameters 0 to 11.
    ASSERT_EQ(fn_n_params(fn), 12);

    // A NaN in min, max, deflt or step means that the declaration gives no such value, and a null
    // descr that it has no description.
    struct Row {
        const char *name;
        int type;
        bool optional;
        double min, max, deflt, step;
        int nlabels;
        const char *descr;
    };
    const double na = NAN;
    const Row rows[] = {
        {"flag", TYPE_BOOL, false, na, na, 1, na, 0, "Include the flag"},
        {"level", TYPE_INT, false, 0, 2, 1, na, 3, "Level"},
        {"t0", TYPE_OBS, false, 1, na, 2, na, 0, "Starting observation"},
        {"alpha", TYPE_SCALAR, false, 0, 1, 0.5, 0.05, 0, "Weight"},
        {"y", TYPE_SERIES, false, na, na, na, na, 0, "Dependent series"},
        {"X", TYPE_LIST, true, na, na, na, na, 0, nullptr},
        {"M", TYPE_MATRIX, true, na, na, na, na, 0, nullptr},
        {"title", TYPE_STRING, true, na, na, na, na, 0, nullptr},
        {"opts", TYPE_BUNDLE, true, na, na, na, na, 0, nullptr},
        {"out", TYPE_MATRIX_REF, true, na, na, na, na, 0, nullptr},
        {"count", TYPE_SCALAR_REF, true, na, na, na, na, 0, nullptr},
        {"ys", TYPE_SERIES_REF, true, na, na, na, na, 0, nullptr},
    };
    // Treats two NaNs as equal, which == does not, so that "not declared" can be compared like any
    // other value.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (int i = 0; i < 12; i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(fn_param_name(fn, i), r.name);
        EXPECT_EQ(fn_param_type(fn, i), r.type);
        EXPECT_EQ(fn_param_optional(fn, i) != 0, r.optional);
        EXPECT_TRUE(same(fn_param_minval(fn, i), r.min));
        EXPECT_TRUE(same(fn_param_maxval(fn, i), r.max));
        EXPECT_TRUE(same(fn_param_default(fn, i), r.deflt));
        // Whether a default exists follows from the table: alpha has 0.5, y has none. An optional
        // parameter such as X counts as having no default either.
        EXPECT_EQ(fn_param_has_default(fn, i) != 0, !std::isnan(r.deflt));
        EXPECT_TRUE(same(fn_param_step(fn, i), r.step));
        int n = 0;
        const char **labels = fn_param_value_labels(fn, i, &n);
        EXPECT_EQ(n, r.nlabels);
        // The labels are read just when there are three. They belong to the values 0, 1 and 2 of
        // level, so labels[2] is the one for its maximum.
        if (n == 3) {
            EXPECT_STREQ(labels[2], "high");
        }
        if (r.descr) {
            EXPECT_STREQ(fn_param_descrip(fn, i), r.descr);
        } else {
            EXPECT_EQ(fn_param_descrip(fn, i), nullptr);
        }
    }
    // The signature is allocated for the caller, and it is also shown in the failure message, so
    // it is freed after the check.
    char *sig = sikvo_function_get_signature(fn);
    EXPECT_NE(std::string(sig).find("int level [min=0, max=2, default=1] {\"low\", \"middle\", \"high\"} \"Level\""),
              std::string::npos) << sig;
    free(sig);
}

TEST_F(PkgTest, CallsFromScriptsBindEveryKindOfArgument)
{
    ASSERT_NE(load_alltypes(), nullptr);
    // index runs from 1 to 5, so y sums to 15 and has a mean of 3; the expected values below rest
    // on that.
    const char *setup = "nulldata 5\ngenr index\nseries y = index\nmatrix m = {}\nscalar c = 3\n"
                        "series z = 0\nlist L = y z\nbundle o = _(a=1, b=2)\n";
    struct Case {
        const char *call;
        const char *check;   // an expression that must be 1
    };
    // Arguments left out at the end take their defaults, and an omitted list shows as nx = -1.
    // Pointer arguments change the caller's variables: c goes from 3 to 4 and z[5] becomes 10,
    // twice y[5]. A 5 given for a bool turns into 1, and the number 2 given for a series becomes 2
    // at each of 5 observations, a sum of 10.
    const Case cases[] = {
        {"bundle r = alltypes(1, 2, 3, 0.25, y)", "r.ysum == 15 && r.level == 2 && r.t0 == 3 && r.nx == -1"},
        {"bundle r = alltypes(0, 0, 1, 1, y, L, {1;2;3}, \"hi\", o)",
         "r.flag == 0 && r.nx == 2 && r.mrows == 3 && r.title == \"hi\" && r.nopts == 2"},
        {"bundle r = alltypes(1, 1, 1, 0.5, y, null, null, null, null, &m, &c, &z)",
         "rows(m) == 2 && m[2,1] == 3 && c == 4 && z[5] == 10"},
        {"bundle r = alltypes(5, 1, 1, 0.5, 2)", "r.flag == 1 && r.ysum == 10"},
        {"scalar s = alltypes_twice(21)", "s == 42"},
        {"scalar s = alltypes_mean(y)", "s == 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // The check runs as script code after the call, so it sees the variables as the caller
        // does afterwards.
        std::string text = std::string(setup) + c.call + "\nscalar okv = " + c.check + "\n";
        ASSERT_EQ(script(text), 0) << sikvo_errmsg_get();
        int err = 0;
        EXPECT_EQ(sikvo_scalar_get_value("okv", &err), 1);
        // Clears the script's variables so that the next case cannot pass on a value left over
        // from this one.
        destroy_user_vars();
    }
}

TEST_F(PkgTest, WrongArgumentsAreRefusedWithTheirReason)
{
    ASSERT_NE(load_alltypes(), nullptr);
    // Five observations are what make 9 an impossible starting observation in the third case.
    const char *setup = "nulldata 5\ngenr index\nseries y = index\nmatrix m = {}\n";
    struct Case {
        const char *call;
        const char *message;
    };
    // The messages are parts of the full text and name the argument by position and name. A
    // parameter that wants a pointer refuses the plain matrix, and one that wants a value refuses
    // &m. A private function cannot be called from a script at all.
    const Case cases[] = {
        {"bundle r = alltypes(1, 3, 1, 0.5, y)", "argument 2 (level) is above its maximum of 2"},
        {"bundle r = alltypes(1, 1.5, 1, 0.5, y)", "argument 2 (level) must be a whole number"},
        {"bundle r = alltypes(1, 1, 9, 0.5, y)", "argument 3 (t0) is not an observation"},
        {"bundle r = alltypes(1, 1, 1, -1, y)", "argument 4 (alpha) is below its minimum of 0"},
        {"bundle r = alltypes(1, 1, 1, 0.5)", "argument 5 (y) is missing"},
        {"bundle r = alltypes(1, 1, 1, 0.5, \"text\")", "argument 5 (y) should be series, not string"},
        {"bundle r = alltypes(1, 1, 1, 0.5, y, null, null, null, null, m)", "must be given as a pointer"},
        {"bundle r = alltypes(&m)", "cannot be given as a pointer"},
        {"bundle r = alltypes(1, 1, 1, 0.5, y, null, null, null, null, &nosuch)", "&nosuch"},
        {"scalar s = secret(1)", "a private function of the package alltypes"},
        {"scalar s = alltypes_twice(1, 2)", "2 arguments were given, it takes 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // The setup is run again for each case, so a failed call cannot spoil the data of the next
        // one.
        EXPECT_NE(script(std::string(setup) + c.call + "\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        destroy_user_vars();
    }
}

TEST_F(PkgTest, RefusedPackagesLeaveNothingLoaded)
{
    struct Case {
        const char *file;
        const char *message;
    };
    // The packages fail at different stages: schema, declared roles, function code, version,
    // dependencies and opening the file.
    const Case cases[] = {
        {"badschema.spk", "not a valid function package: line"},
        {"badrole.spk", "the gui-main function nosuch is not in the package"},
        {"badcode.spk", "In function bc_scale"},
        {"needsnew.spk", "needs sikvo 2099a or later"},
        {"missingdep.spk", "needs the package nosuchpkg, which was not found"},
        {"circ_a.spk", "circular dependency: circ_a -> circ_b -> circ_a"},
        {"nosuch.spk", "Couldn't open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(load_XML_functions_file(fixture(c.file).c_str(), OPT_NONE, prn), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        // Checked after each file, so that a load which fails late, for instance in a dependency,
        // must also take back what it had already added.
        EXPECT_EQ(n_loaded_packages(), 0);
        EXPECT_EQ(n_user_functions(), 0);
        char *msg = nullptr;
        if (std::string(c.file) == "badschema.spk") {
            // Validation can be asked for on its own. It returns the reason in a string that the
            // caller frees.
            EXPECT_NE(function_package_validate_file(fixture(c.file).c_str(), &msg), 0);
            EXPECT_NE(std::string(msg).find("author"), std::string::npos) << msg;
            free(msg);
        }
    }
    // The message pointer may be null when only the result matters.
    EXPECT_EQ(function_package_validate_file(fixture("tsdemo.spk").c_str(), nullptr), 0);
}

TEST_F(PkgTest, AFunctionNameHeldByAnotherPackageIsRefused)
{
    ASSERT_NE(load_alltypes(), nullptr);
    std::string other = std::string(test_home_dir()) + "/clash.spk";
    std::string text = read_file(fixture("helperlib.spk"));
    // Renames the package at its first mention; 11 is the length of "helperlib" with its two
    // quotes, and 8 below that of hl_scale. If the fixture no longer held these words, find would
    // return npos and replace would throw.
    text.replace(text.find("\"helperlib\""), 11, "\"clash\"");
    text.replace(text.find("hl_scale"), 8, "alltypes");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(other) << text;
    EXPECT_NE(load_XML_functions_file(other.c_str(), OPT_NONE, prn), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("already defined by the package alltypes"), std::string::npos);
    // After the refusal the name must still lead to the function of the package that had it first.
    EXPECT_EQ(sikvo_function_get_package(get_user_function_by_name("alltypes")),
              get_function_package_by_name("alltypes"));
    // a free function of the same name gives way to the package's
    ASSERT_EQ(script("function scalar hl_scale(scalar x)\n  return x\nend function\n"), 0);
    ASSERT_EQ(load_XML_functions_file(fixture("helperlib.spk").c_str(), OPT_NONE, prn), 0);
    // The script's own hl_scale returned a scalar, so a matrix return type shows that the
    // package's function has taken its place.
    EXPECT_EQ(user_func_get_return_type(get_user_function_by_name("hl_scale")), TYPE_MATRIX);
}

TEST_F(PkgTest, DependenciesLoadFirstAndIncludeLoadsPackageFiles)
{
    // The series grows by a tenth each year: 100, 110, 121, 133.1. Growth is therefore 10 percent,
    // and missing in the first year, which has no predecessor.
    ASSERT_EQ(script("nulldata 4\nsetobs 1 2001 --time-series\ngenr time\ninclude " + fixture("tsdemo.spk") +
                     "\nseries y = 100 * 1.1^(time - 1)\nseries g = tsdemo_growth(y)\nmatrix s = tsdemo_scaled({1, 2})\n"),
              0) << sikvo_errmsg_get();
    // The script includes tsdemo alone, so helperlib can only be there because it was loaded as a
    // dependency.
    EXPECT_NE(get_function_package_by_name("helperlib"), nullptr);
    std::vector<double> g = series("g");
    ASSERT_EQ(g.size(), 4u);
    EXPECT_TRUE(std::isnan(g[0]));
    EXPECT_NEAR(g[3], 10.0, 1e-9);
    sikvo_matrix *s = get_matrix_by_name("s");
    ASSERT_NE(s, nullptr);
    // The second element of {1, 2} comes back as 6; val counts from 0.
    EXPECT_EQ(s->val[1], 6);
}

TEST_F(PkgTest, NeedsOfAPackage)
{
    struct Case {
        const char *data;
        int dreq;
        int minver;
        int expect;
    };
    // The results are 0 when the needs are met, 1 when the version is too low and 2 when the data
    // do not fit. Period 4 meets the quarterly or monthly need and period 1 does not; a plain
    // undated dataset fails the time-series need.
    const Case cases[] = {
        {"", FN_NODATA_OK, 0, 0},
        {"", FN_NEEDS_DATA, 0, 2},
        {"nulldata 8\n", FN_NEEDS_DATA, 0, 0},
        {"nulldata 8\n", FN_NEEDS_TS, 0, 2},
        {"nulldata 8\nsetobs 4 2000:1 --time-series\n", FN_NEEDS_QM, 0, 0},
        {"nulldata 8\nsetobs 1 2000 --time-series\n", FN_NEEDS_QM, 0, 2},
        {"nulldata 8\nsetobs 1 2000 --time-series\n", FN_NEEDS_PANEL, 0, 2},
        {"nulldata 8\nsetobs 2 1:1 --stacked-time-series\n", FN_NEEDS_PANEL, 0, 0},
        {"nulldata 8\n", FN_NEEDS_DATA, 20991, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.data) + std::to_string(c.dreq));
        // Starts from an empty dataset, so that the structure set by the case before does not
        // count. With an empty data string it stays empty, which is what the first two cases test.
        d.reset(datainfo_new());
        if (*c.data) {
            ASSERT_EQ(script(c.data), 0) << sikvo_errmsg_get();
        }
        EXPECT_EQ(check_function_needs(d.get(), c.dreq, c.minver, nullptr), c.expect);
    }
}

TEST_F(PkgTest, CallsFromCWithTypedArguments)
{
    ASSERT_NE(load_alltypes(), nullptr);
    ASSERT_EQ(script("nulldata 5\ngenr index\nseries y = index\nmatrix m = {}\n"), 0);
    fncall *call = fncall_new(get_user_function_by_name("alltypes"), 0);
    // The bool, the integer and the observation are held as doubles too, since numeric arguments
    // are passed by the address of a double whatever their declared type.
    double flag = 1, level = 0, t0 = 2, alpha = 0.75;
    // Pairs of type and address, closed by -1 in the place of the next type.
    ASSERT_EQ(push_function_args(call, TYPE_BOOL, &flag, TYPE_INT, &level, TYPE_OBS, &t0, TYPE_SCALAR, &alpha, -1), 0);
    // The series y is passed by its name, as a string.
    ASSERT_EQ(push_anon_function_arg(call, TYPE_STRING, (void *) "y"), 0);
    // Fills the four optional places X, M, title and opts, so that the matrix pushed next lands on
    // the tenth parameter, out.
    for (int i = 0; i < 4; i++) ASSERT_EQ(push_anon_function_arg(call, TYPE_NONE, nullptr), 0);
    ASSERT_EQ(push_function_arg(call, "m", nullptr, TYPE_MATRIX, get_matrix_by_name("m")), 0);
    sikvo_bundle *b = nullptr;
    // The address must suit the requested type: a bundle pointer here, a double for the scalar
    // further down.
    ASSERT_EQ(sikvo_function_exec(call, TYPE_BUNDLE, d.get(), &b, prn), 0) << sikvo_errmsg_get();
    // The bundle is read after the call has been destroyed, so the result belongs to the caller,
    // who destroys it separately.
    fncall_destroy(call);
    ASSERT_NE(b, nullptr);
    int err = 0;
    EXPECT_EQ(sikvo_bundle_get_scalar(b, "alpha", &err), 0.75);
    EXPECT_EQ(sikvo_bundle_get_scalar(b, "ysum", &err), 15);
    sikvo_bundle_destroy(b);
    // the pointer argument reached the caller's matrix
    EXPECT_EQ(get_matrix_by_name("m")->rows, 2);

    fncall *mean = get_pkg_function_call("alltypes_mean", "alltypes", nullptr);
    ASSERT_NE(mean, nullptr);
    ASSERT_EQ(push_anon_function_arg(mean, TYPE_STRING, (void *) "y"), 0);
    double x = 0;
    // The call is not used up by running it: the same one is run again below with another return
    // type.
    ASSERT_EQ(sikvo_function_exec(mean, TYPE_SCALAR, d.get(), &x, prn), 0);
    EXPECT_EQ(x, 3);
    sikvo_bundle *wrong = nullptr;
    // A function that returns a scalar refuses to deliver a bundle.
    EXPECT_NE(sikvo_function_exec(mean, TYPE_BUNDLE, d.get(), &wrong, prn), 0);
    fncall_destroy(mean);
    EXPECT_EQ(get_pkg_function_call("nosuch", "alltypes", nullptr), nullptr);
}

TEST_F(PkgTest, FunctionsStayInsideTheCallersSampleUnlessAllowed)
{
    // The function asks for the full sample while the caller's covers observations 3 to 6. Without
    // permission "full" ends at the caller's limits, so the sum is 18.
    const char *text = "nulldata 10\ngenr index\nsmpl 3 6\n"
                       "function scalar fullsum(series x)\n  smpl --full\n  return sum(x)\nend function\n"
                       "scalar a = fullsum(index)\nscalar n = $nobs\n";
    ASSERT_EQ(script(text), 0) << sikvo_errmsg_get();
    int err = 0;
    EXPECT_EQ(sikvo_scalar_get_value("a", &err), 3 + 4 + 5 + 6);
    EXPECT_EQ(sikvo_scalar_get_value("n", &err), 4);
    // With access allowed the same function reaches all ten observations, 1 + 2 + ... + 10 = 55.
    // The function and the data are still there from the first script.
    allow_full_data_access(1);
    ASSERT_EQ(script("scalar b = fullsum(index)\nscalar n = $nobs\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(sikvo_scalar_get_value("b", &err), 55);
    // the caller's sample is as it was
    EXPECT_EQ(sikvo_scalar_get_value("n", &err), 4);
}

TEST_F(PkgTest, DeclarationsInScriptsReadAndWriteBack)
{
    struct Case {
        const char *decl;
        const char *written;   // nullptr: refused
    };
    // The written form is normalised: "matrix* M" becomes "matrix *M", and a space follows each
    // comma between the attributes. Labels need both bounds and one label for each whole number
    // between them, so two labels for 1 to 3 are refused, as are a minimum above the maximum, a
    // default outside the bounds and bounds on a series.
    const Case cases[] = {
        {"scalar x", "scalar x"},
        {"const matrix *M [null]", "const matrix *M [null]"},
        {"matrix* M", "matrix *M"},
        {"int k [min=1,max=3, default=2] {\"a\", \"b\", \"c\"} \"Pick, one\"",
         "int k [min=1, max=3, default=2] {\"a\", \"b\", \"c\"} \"Pick, one\""},
        {"scalar a [min=0, max=1, step=0.1] \"Say \\\"a\\\"\"", "scalar a [min=0, max=1, step=0.1] \"Say \\\"a\\\"\""},
        {"int c [xlist]", "int c [xlist]"},
        {"series y [auto]", "series y [auto]"},
        {"int k {\"a\"}", nullptr},
        {"int k [min=1, max=3] {\"a\", \"b\"}", nullptr},
        {"scalar a [min=2, max=1]", nullptr},
        {"scalar a [default=5, max=1]", nullptr},
        {"series s [min=1]", nullptr},
        {"matrix m [frob]", nullptr},
        {"widget w", nullptr},
        {"scalar", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decl);
        // The declaration becomes the single parameter of an empty function, so the script parser
        // reads it as it would in use.
        std::string def = std::string("function void f(") + c.decl + ")\nend function\n";
        int err = script(def);
        if (c.written == nullptr) {
            EXPECT_NE(err, 0);
            EXPECT_NE(std::string(sikvo_errmsg_get()).find("Invalid"), std::string::npos);
            // A refused declaration leaves no function f whose signature could be read.
            continue;
        }
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        char *sig = sikvo_function_get_signature(get_user_function_by_name("f"));
        EXPECT_EQ(std::string(sig), std::string("void f(") + c.written + ")");
        free(sig);
        // Removes f, so that the next case reads its own definition and not this one.
        sikvo_functions_cleanup();
    }
}

TEST_F(PkgTest, InstallUnloadAndRemoveThroughThePkgCommand)
{
    std::string inst = std::string(sikvo_dotdir()) + "functions/";
    ASSERT_EQ(script("pkg install " + fixture("alltypes.spk") + " --local\n"), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(g_file_test((inst + "alltypes.spk").c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Installed alltypes 1.1"), std::string::npos);
    // Installing also loads the package, so its functions can be called at once.
    EXPECT_NE(get_user_function_by_name("alltypes"), nullptr);
    ASSERT_EQ(script("pkg unload alltypes\n"), 0) << sikvo_errmsg_get();
    // Unloading takes the functions from memory but leaves the file, which the include below then
    // finds by name.
    EXPECT_EQ(get_user_function_by_name("alltypes"), nullptr);
    // an installed package is found by name
    ASSERT_EQ(script("include alltypes\npkg query alltypes\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Package: alltypes 1.1 (2026-12-01)"), std::string::npos);
    ASSERT_EQ(script("pkg index\n"), 0);
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("alltypes         1.1"), std::string::npos);
    ASSERT_EQ(script("pkg run-sample alltypes\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("level 2, alpha 0.25, sum 55"), std::string::npos)
        << sikvo_print_get_buffer(prn);
    ASSERT_EQ(script("pkg remove alltypes\n"), 0) << sikvo_errmsg_get();
    // Removing goes further than unloading: both the file and the loaded package are gone.
    EXPECT_FALSE(g_file_test((inst + "alltypes.spk").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(get_function_package_by_name("alltypes"), nullptr);

    struct Case {
        const char *line;
        const char *message;
    };
    // A package is removed or run by its plain name, so one with a slash is refused as a name and
    // not followed as a path. In the install case nothing is expected to answer at the configured
    // local port, and the failure must name the index that was asked for.
    const Case refusals[] = {
        {"pkg remove ../alltypes", "Invalid package name"},
        {"pkg run-sample a/b", "Invalid package name"},
        {"pkg unload nosuch", "Couldn't find nosuch.spk"},
        // a plain name is asked of the package server, named in the failure
        {"set package_server http://127.0.0.1:9/\npkg install nosuch", "http://127.0.0.1:9/functions/index.txt"},
        {"pkg frob x", "unknown action"},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(script(std::string(c.line) + "\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
    }
    // a refused package is not installed, even in part
    EXPECT_NE(script("pkg install " + fixture("needsnew.spk") + "\n"), 0);
    // This package was refused for its version, so the check has to come before a file is left in
    // the functions directory.
    EXPECT_FALSE(g_file_test((inst + "needsnew.spk").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(PkgTest, ZipPackagesCarryTheirDataFiles)
{
    std::string work = std::string(test_home_dir()) + "/zipsrc";
    g_mkdir_with_parents(work.c_str(), 0755);
    // The files are copied to a directory of their own because the zip is written beside the
    // package file, which must not happen among the fixtures.
    for (const char *f : {"tsdemo.spk", "tsdemo.csv", "helperlib.spk"}) {
        ASSERT_EQ(sikvo_copy_file(fixture(f).c_str(), (work + "/" + f).c_str()), 0);
    }
    // Starts at -1 so that the 0 expected below, no PDF documentation, is known to have been
    // written by the call.
    int pdf = -1, n = 0;
    char **files = nullptr;
    // Fatal, since files and n are needed for making the zip. The one file listed is the data file
    // that has to travel with the package.
    ASSERT_TRUE(package_needs_zipping((work + "/tsdemo.spk").c_str(), &pdf, &files, &n));
    EXPECT_EQ(pdf, 0);
    ASSERT_EQ(n, 1);
    char *made = nullptr;
    ASSERT_EQ(package_make_zipfile((work + "/tsdemo.spk").c_str(), pdf, files, n, &made, nullptr, OPT_NONE, prn), 0)
        << sikvo_errmsg_get();
    // The list of names belongs to the caller and is freed with its length once the zip has been
    // made.
    strings_array_free(files, n);
    EXPECT_EQ(std::string(made), work + "/tsdemo.zip");
    // its dependency is not installed yet: the zip is refused whole
    EXPECT_NE(install_function_package(made, nullptr, prn), 0);
    std::string inst = std::string(sikvo_dotdir()) + "functions/";
    EXPECT_FALSE(g_file_test((inst + "tsdemo").c_str(), G_FILE_TEST_EXISTS));
    // With helperlib installed the dependency can be met, and the very same zip is accepted just
    // after.
    ASSERT_EQ(install_function_package((work + "/helperlib.spk").c_str(), nullptr, prn), 0) << sikvo_errmsg_get();
    char *where = nullptr;
    ASSERT_EQ(install_function_package(made, &where, prn), 0) << sikvo_errmsg_get();
    // A zip package gets a subdirectory named after it, which keeps its data file beside it; a
    // bare package file such as alltypes.spk goes straight into functions.
    EXPECT_EQ(std::string(where), inst + "tsdemo/tsdemo.spk");
    EXPECT_TRUE(g_file_test((inst + "tsdemo/tsdemo.csv").c_str(), G_FILE_TEST_IS_REGULAR));
    char *path = sikvo_function_package_get_path("tsdemo", 1);
    // Looking the package up by name must lead to the same file that the installation reported.
    EXPECT_STREQ(path, where);
    free(path);
    free(where);
    free(made);
}

TEST_F(PkgTest, MakepkgBuildsAPackageThatInstalls)
{
    std::string dir = std::string(test_home_dir()) + "/mk";
    g_mkdir_with_parents(dir.c_str(), 0755);
    // The spec lies beside the target and has the same base name, which is how makepkg finds it.
    // The text tries the awkward cases: & and < > must be escaped in XML, the public list runs on
    // over a backslash, and a blank follows the no-print name.
    std::ofstream(dir + "/mypkg.spec") << "author = A. Author\nemail = a@example.org\nversion = 0.9\n"
                                          "date = 2026-12-24\ndescription = Scaled sums & <more>\n"
                                          "tags = C10\nmin-version = 2026a\ndata-requirement = no-data-ok\n"
                                          "gui-main = mysum\nlabel = My sum\nmenu-attachment = MAINWIN/Tools\n"
                                          "public = mysum \\\n  mytwice\nno-print = mytwice \n"
                                          "sample-script = mypkg_sample.inp\n";
    // The spec names this file, but the package stores its contents, as the check of
    // "sample-script" below shows.
    std::ofstream(dir + "/mypkg_sample.inp") << "print \"sample\"\n";
    std::string target = dir + "/mypkg.spk";
    // makepkg takes the functions from the session, so they are defined first. The helper is in no
    // public list and so has to end up private.
    ASSERT_EQ(script("function scalar helper(scalar x)\n  return 2*x\nend function\n"
                     "function scalar mysum(matrix m, scalar k [min=0, default=1] \"Scale\")\n"
                     "  return k * sum(m)\nend function\n"
                     "function scalar mytwice(scalar x)\n  return helper(x)\nend function\n"
                     "makepkg " + target + "\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(function_package_validate_file(target.c_str(), nullptr), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(user_func_is_private(get_user_function_by_name("helper")));
    // Drops the functions defined above, so that the calls after the installation can only be
    // served by the installed package.
    sikvo_functions_cleanup();
    ASSERT_EQ(script("pkg install " + target + "\nscalar a = mysum({1, 2, 3}, 2)\nscalar b = mytwice(5)\n"), 0)
        << sikvo_errmsg_get();
    int err = 0;
    // 2 * (1 + 2 + 3) = 12: the scale is the second argument.
    EXPECT_EQ(sikvo_scalar_get_value("a", &err), 12);
    // mytwice gets its 10 from the private helper, which functions of the same package may call.
    EXPECT_EQ(sikvo_scalar_get_value("b", &err), 10);
    function_package *pkg = get_function_package_by_name("mypkg");
    ASSERT_NE(pkg, nullptr);
    // The description comes back with its special characters, so the escaping was undone on
    // reading.
    EXPECT_STREQ(function_package_get_string(pkg, "description"), "Scaled sums & <more>");
    EXPECT_STREQ(function_package_get_string(pkg, "sample-script"), "print \"sample\"\n");
    EXPECT_TRUE(user_func_is_noprint(get_user_function_by_name("mytwice")));
    ufunc *ms = get_user_function_by_name("mysum");
    // Parameters are counted from 0, so 1 is the scale k.
    EXPECT_EQ(fn_param_minval(ms, 1), 0);
    EXPECT_STREQ(fn_param_descrip(ms, 1), "Scale");
    char *name = nullptr, *attach = nullptr, *label = nullptr;
    // The menu entry is read from the file by its path; the three strings are the caller's to
    // free.
    EXPECT_TRUE(package_has_menu_attachment(target.c_str(), &name, &attach, &label));
    EXPECT_STREQ(attach, "MAINWIN/Tools");
    free(name);
    free(attach);
    free(label);

    // a spec naming a function that does not exist makes no package
    std::ofstream(dir + "/other.spec") << "author = A\nversion = 1\ndate = 2026-12-24\ndescription = x\n"
                                          "public = nosuch\n";
    EXPECT_NE(script("makepkg " + dir + "/other.spk\n"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("nosuch: no such function"), std::string::npos);
    // No package file may be left behind after the failure.
    EXPECT_FALSE(g_file_test((dir + "/other.spk").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
