// Models, user variables and sub-samples as a session file stores them:
// what is saved comes back the same, and damaged files are refused.
#include <functional>
#include <memory>

#include <glib/gstdio.h>

#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/bundle.h"
#include "sikvo/xmlutil.h"
#include "sikvo/session.h"

namespace {

// Objects are built, written as XML, read back and compared, both as printed text and as raw
// numbers. The damage tests start from good XML, spoil one spot, and expect a null result together
// with a nonzero error. Models and VARs are read from a buffer, user variables and functions from
// files; the last two live in library-wide tables, so they are emptied between writing and
// reading. Initialising a variable at namespace scope registers the library set-up before main
// runs the tests, and googletest then owns the environment.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// The printed text stands in for a field-by-field comparison: two models that print alike agree in
// what a user sees.
std::string print_of(const MODEL *m, const dataset_record *d)
{
    mt::Prn prn = mt::buffer_prn();
    printmodel(m, d, OPT_NONE, prn.get());
    // The text is copied into the returned string before prn is released along with its buffer.
    return sikvo_print_get_buffer(prn.get());
}

std::string serialized(const MODEL *m)
{
    mt::Prn prn = mt::buffer_prn();
    EXPECT_EQ(sikvo_model_serialize(m, 3, prn.get()), 0);
    return sikvo_print_get_buffer(prn.get());
}

// good with the first "from" replaced by "to".
std::string replaced(const std::string &good, const std::string &from, const std::string &to)
{
    std::string s = good;
    size_t at = s.find(from);
    // A text that is not found fails the test. Otherwise the "damaged" XML would equal the good
    // one and the case would prove nothing. The check cannot stop the function, since it returns a
    // value, so the replacement has its own guard against npos.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// good without the text from the first "from" to the next "to", inclusive.
std::string cut_out(const std::string &good, const std::string &from, const std::string &to)
{
    std::string s = good;
    // The end is searched for from a onwards, so an earlier closing text cannot be matched. If a
    // is npos, this search finds nothing either.
    size_t a = s.find(from), b = s.find(to, a);
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos) << from;
    // The length runs from a to the end of the closing text: b - a plus the size of "to".
    if (a != std::string::npos && b != std::string::npos) s.erase(a, b + to.size() - a);
    return s;
}

// Parses the text and builds a model from its root node. The caller owns the model and gets the
// reason for a failure in *err.
MODEL *rebuild(const std::string &xml, const dataset_record *d, int *err)
{
    xmlDocPtr doc = nullptr;
    xmlNodePtr node = nullptr;
    *err = sikvo_xml_read_buffer(xml.c_str(), "sikvo-model", &doc, &node);
    if (*err) return nullptr;
    MODEL *m = sikvo_model_from_XML(node, doc, d, err);
    // The document goes before the model is used, so the model must not point into it. node
    // belongs to doc and is not freed separately.
    xmlFreeDoc(doc);
    return m;
}

class ModelXml : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    MODEL fit()
    {
        // The list is a plain int array that starts with its own count: five entries here, the
        // dependent variable first, so six numbers in all.
        std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
        return lsq(l.data(), d.get(), OLS, OPT_NONE);
    }
};

TEST_F(ModelXml, ReopenedModelPrintsAndComputesTheSame)
{
    mt::Model m(fit());
    ASSERT_EQ(m->errcode, 0);
    // Angle brackets, ampersands and quotes have to be escaped on the way out and come back
    // unchanged. The test parameter below does the same for nested text.
    m->name = sikvo_strdup("Model <a> & \"b\"");
    ModelTest *t = model_test_new(TEST_RESET);
    model_test_set_teststat(t, TESTSTAT_F);
    model_test_set_dfn(t, 2);
    model_test_set_dfd(t, 10);
    model_test_set_value(t, 1.25);
    model_test_set_pvalue(t, 0.3);
    model_test_set_param(t, "squares & cubes");
    // The test is handed to the model here and not freed by this function.
    maybe_add_test_to_model(&m.m, t);

    int err = 0;
    MODEL *back = rebuild(serialized(&m.m), d.get(), &err);
    ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(print_of(back, d.get()), print_of(&m.m, d.get()));
    EXPECT_STREQ(back->name, m->name);
    for (int i = 0; i < m->ncoeff; i++) {
        // These are exact comparisons of doubles, so the file must carry enough digits to give
        // back the same bits.
        EXPECT_EQ(back->coeff[i], m->coeff[i]);
        EXPECT_EQ(back->sderr[i], m->sderr[i]);
    }
    for (int t2 = 0; t2 < d->n; t2++) {
        // Residuals can be missing, and NaN does not equal NaN, so a pair of missing values is
        // accepted explicitly.
        EXPECT_TRUE(back->uhat[t2] == m->uhat[t2] || (std::isnan(back->uhat[t2]) && std::isnan(m->uhat[t2])));
    }
    ASSERT_EQ(back->ntests, 1);
    EXPECT_STREQ(back->tests[0].param, "squares & cubes");
    EXPECT_EQ(back->tests[0].value, 1.25);
    sikvo_model_free(back);
}

TEST_F(ModelXml, DamagedModelFilesAreRefused)
{
    mt::Model m(fit());
    const std::string good = serialized(&m.m);
    auto replace = [&](const std::string &from, const std::string &to) { return replaced(good, from, to); };
    // The space after the tag name keeps a longer tag with the same beginning from matching, and
    // taking the newline along leaves no blank line.
    auto cut_element = [&](const std::string &tag) {
        return cut_out(good, "<" + tag + " ", "</" + tag + ">\n");
    };
    // Several rows work by putting digits in front of a number: if t2 were 19 it would become 919,
    // past the end of the data. The list row swaps the first regressor for 99, which no series
    // has, and the count row claims 5 coefficients where the four of const, x1, x2 and x3 are
    // stored.
    const struct {
        const char *what;
        std::string xml;
    } cases[] = {
        {"coefficients missing", cut_element("coeff")},
        {"count larger than the values", replace("<coeff count=\"4\">", "<coeff count=\"5\">")},
        {"huge count", replace("<uhat count=\"", "<uhat count=\"2000000000")},
        {"sample end past the data", replace(" t2=\"", " t2=\"9")},
        {"negative sample start", replace(" t1=\"0\"", " t1=\"-3\"")},
        {"series not in the data", replace("<list count=\"6\">5 1 ", "<list count=\"6\">5 99 ")},
        {"unknown estimator", replace("ci=\"ols\"", "ci=\"frobnicate\"")},
        {"value not a number", replace("<sderr count=\"4\">", "<sderr count=\"4\">x")},
    };
    for (const auto &c : cases) {
        int err = 0;
        MODEL *back = rebuild(c.xml, d.get(), &err);
        EXPECT_EQ(back, nullptr) << c.what;
        EXPECT_NE(err, 0) << c.what;
        sikvo_model_free(back);
    }
}

TEST(SubmaskXml, MaskMustFitTheData)
{
    // The mask must be as long as the data, hold only 0 and 1, select at least one row, and state
    // its length. The four refused rows each break one of these.
    const struct {
        const char *xml;
        int n;
        bool ok;
    } cases[] = {
        {"<submask length=\"4\">0110</submask>", 4, true},
        {"<submask length=\"4\">0110</submask>", 5, false},
        {"<submask length=\"4\">01x0</submask>", 4, false},
        {"<submask length=\"4\">0000</submask>", 4, false},
        {"<submask>0110</submask>", 4, false},
    };
    for (const auto &c : cases) {
        xmlDocPtr doc = nullptr;
        xmlNodePtr node = nullptr;
        // All the texts are well-formed XML, so this must succeed, and a refusal can then only
        // come from reading the mask.
        ASSERT_EQ(sikvo_xml_read_buffer(c.xml, "submask", &doc, &node), 0);
        char *mask = nullptr;
        int err = sikvo_xml_get_submask(node, doc, c.n, &mask);
        EXPECT_EQ(err == 0, c.ok) << c.xml;
        if (c.ok) {
            // Digits in the file become the bytes 0 and 1 in memory. The explicit length is needed
            // because the expected string begins with a zero byte.
            EXPECT_EQ(std::string(mask, 4), std::string("\0\1\1\0", 4));
        }
        free(mask);
        xmlFreeDoc(doc);
    }
}

class UserVarsXml : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // User variables belong to the library and not to the fixture, so they are cleared at both
        // ends to keep tests from seeing each other's.
        destroy_user_vars();
        // Every test gets a directory of its own. The name is copied into dir because GLib's
        // string has to be freed with g_free.
        gchar *tmp = g_dir_make_tmp("uvars-XXXXXX", nullptr);
        dir = tmp;
        g_free(tmp);
    }
    void TearDown() override
    {
        destroy_user_vars();
        sikvo_deltree(dir.c_str());
    }
    // This must be the name that deserialize_user_vars looks for in the directory, since some
    // tests write the file themselves.
    std::string file() const { return dir + "/uservars.xml"; }
};

TEST_F(UserVarsXml, VariablesComeBackAfterTheyWereDropped)
{
    sikvo_scalar_add("s", 1.0 / 3);
    // The variable takes over the string, so it gets a heap copy and not the literal.
    user_var_add("str", TYPE_STRING, sikvo_strdup("a < b & \"c\""));
    sikvo_matrix *m = sikvo_matrix_alloc(2, 3);
    for (int i = 0; i < 6; i++) m->val[i] = i * 0.1;
    m->val[5] = NAN;
    user_var_add("m", TYPE_MATRIX, m);
    sikvo_bundle *inner = sikvo_bundle_new();
    sikvo_bundle_set_scalar(inner, "x", -2.5);
    sikvo_bundle *b = sikvo_bundle_new();
    sikvo_bundle_set_string(b, "label", "hi");
    sikvo_bundle_set_matrix(b, "mat", m);
    // Donating hands inner over to b, so it is not destroyed here. It also makes the file nest one
    // bundle in another.
    sikvo_bundle_donate_data(b, "inner", inner, TYPE_BUNDLE, 0);
    user_var_add("b", TYPE_BUNDLE, b);

    ASSERT_EQ(serialize_user_vars(dir.c_str()), 0) << sikvo_errmsg_get();
    // With the table emptied, whatever is found afterwards can only have come from the file.
    destroy_user_vars();
    ASSERT_EQ(deserialize_user_vars(dir.c_str()), 0) << sikvo_errmsg_get();

    int err = 0;
    // A third has no finite decimal form, so equality here tests that enough digits were written.
    EXPECT_EQ(sikvo_scalar_get_value("s", &err), 1.0 / 3);
    EXPECT_STREQ(get_string_by_name("str"), "a < b & \"c\"");
    sikvo_matrix *mb = get_matrix_by_name("m");
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->rows, 2);
    EXPECT_EQ(mb->cols, 3);
    EXPECT_EQ(mb->val[4], 0.4);
    EXPECT_TRUE(std::isnan(mb->val[5]));
    sikvo_bundle *bb = get_bundle_by_name("b");
    ASSERT_NE(bb, nullptr);
    EXPECT_STREQ(sikvo_bundle_get_string(bb, "label", &err), "hi");
    EXPECT_EQ(sikvo_bundle_get_matrix(bb, "mat", &err)->val[1], 0.1);
    EXPECT_EQ(sikvo_bundle_get_scalar(sikvo_bundle_get_bundle(bb, "inner", &err), "x", &err), -2.5);
    EXPECT_EQ(err, 0);
}

TEST_F(UserVarsXml, BadEntriesAreCountedAndTheRestIsRestored)
{
    // One entry is good and four are bad: a name that is no identifier, a scalar without a value,
    // a matrix claiming 10^10 elements but holding one, and a 2 x 2 matrix with three values. The
    // message must count exactly those four.
    const char *xml =
        "<?xml version=\"1.0\"?>\n<sikvo-uservars>\n"
        "<scalar name=\"good\" value=\"2\"/>\n"
        "<scalar name=\"../x\" value=\"1\"/>\n"
        "<scalar name=\"noval\"/>\n"
        "<matrix name=\"big\" rows=\"100000\" cols=\"100000\"><values count=\"1\">1</values></matrix>\n"
        "<matrix name=\"short\" rows=\"2\" cols=\"2\"><values count=\"3\">1 2 3</values></matrix>\n"
        "</sikvo-uservars>\n";
    ASSERT_TRUE(g_file_set_contents(file().c_str(), xml, -1, nullptr));
    EXPECT_NE(deserialize_user_vars(dir.c_str()), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "4 variable(s)"), nullptr) << sikvo_errmsg_get();
    int err = 0;
    EXPECT_EQ(sikvo_scalar_get_value("good", &err), 2);
    // Neither of the refused matrices may be left behind half read.
    EXPECT_EQ(n_user_matrices(), 0);
}

// What a package's bundle holds (series, lists, arrays of every kind, the
// package that made it) and top-level arrays come back as they were.
TEST_F(UserVarsXml, BundleMembersOfEveryKindAndArraysComeBack)
{
    sikvo_bundle *b = sikvo_bundle_new();
    // The series is allocated with malloc because the bundle takes it over. A local array could
    // not be donated.
    double *x = (double *) malloc(3 * sizeof *x);
    x[0] = 1.5, x[1] = NAN, x[2] = -1e300;
    ASSERT_EQ(sikvo_bundle_donate_data(b, "s", x, TYPE_SERIES, 3), 0);
    // Element 0 holds the count, so the members start at 1. This list is {3, 4, 2, 7} in memory,
    // which is what is compared after reading.
    int *list = sikvo_list_new(3);
    list[1] = 4, list[2] = 2, list[3] = 7;
    ASSERT_EQ(sikvo_bundle_donate_data(b, "xlist", list, TYPE_LIST, 0), 0);
    // A list with no members must survive as a list and not vanish.
    int *empty = sikvo_list_new(0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "none", empty, TYPE_LIST, 0), 0);
    int err = 0;
    sikvo_array *strs = sikvo_array_new(TYPE_STRINGS, 0, &err);
    // Setting at the current length appends. The strings cover digits that might be taken for a
    // number, markup characters and the empty string.
    for (const char *t : {"2015", "a & <b>", ""}) sikvo_array_set_data(strs, sikvo_array_get_length(strs), t);
    sikvo_array *mats = sikvo_array_new(TYPE_MATRICES, 0, &err);
    sikvo_matrix *m = sikvo_matrix_alloc(1, 2);
    m->val[0] = 0.25, m->val[1] = 8;
    sikvo_array_set_data(mats, 0, m);
    // The array keeps its own copy, so the original is freed at once. The same holds for l2, which
    // is on the stack, and for inner below.
    sikvo_matrix_free(m);
    sikvo_array *lists = sikvo_array_new(TYPE_LISTS, 0, &err);
    int l2[] = {2, 1, 3};
    sikvo_array_set_data(lists, 0, l2);
    sikvo_array *bundles = sikvo_array_new(TYPE_BUNDLES, 0, &err);
    sikvo_bundle *inner = sikvo_bundle_new();
    sikvo_bundle_set_creator(inner, "innerpkg");
    sikvo_bundle_set_scalar(inner, "k", 3);
    sikvo_array_set_data(bundles, 0, inner);
    sikvo_bundle_destroy(inner);
    sikvo_array *nested = sikvo_array_new(TYPE_ARRAYS, 0, &err);
    // strs goes into nested while this function still owns it. Two lines on it is donated to b.
    sikvo_array_set_data(nested, 0, strs);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "period", strs, TYPE_STRINGS, 0), 0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "mats", mats, TYPE_MATRICES, 0), 0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "lists", lists, TYPE_LISTS, 0), 0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "bundles", bundles, TYPE_BUNDLES, 0), 0);
    ASSERT_EQ(sikvo_bundle_donate_data(b, "nested", nested, TYPE_ARRAYS, 0), 0);
    // The creator is set apart from the members, so it needs its own check after reading. The
    // inner bundle has a different one, to show that the two are not mixed up.
    sikvo_bundle_set_creator(b, "mypkg");
    ASSERT_EQ(user_var_add("b", TYPE_BUNDLE, b), 0);
    sikvo_array *top = sikvo_array_new(TYPE_STRINGS, 0, &err);
    sikvo_array_set_data(top, 0, "kept");
    ASSERT_EQ(user_var_add("names", TYPE_STRINGS, top), 0);

    // Printing the whole bundle covers all its members in one comparison. The checks that follow
    // look at details print might round or leave out.
    auto printed = [](const sikvo_bundle *bb) {
        mt::Prn prn = mt::buffer_prn();
        sikvo_bundle_print(bb, prn.get());
        return std::string(sikvo_print_get_buffer(prn.get()));
    };
    // Taken while b still exists, because destroy_user_vars releases it.
    std::string before = printed(b);
    ASSERT_EQ(serialize_user_vars(dir.c_str()), 0) << sikvo_errmsg_get();
    destroy_user_vars();
    ASSERT_EQ(deserialize_user_vars(dir.c_str()), 0) << sikvo_errmsg_get();

    sikvo_bundle *back = get_bundle_by_name("b");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(printed(back), before);
    EXPECT_STREQ(sikvo_bundle_get_creator(back), "mypkg");
    int len = 0;
    const double *xs = sikvo_bundle_get_series(back, "s", &len, &err);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(xs[0], 1.5);
    EXPECT_TRUE(std::isnan(xs[1]));
    EXPECT_EQ(xs[2], -1e300);
    // The list comes back as a copy that the caller must free, and the smart pointer does so even
    // when an assertion leaves early.
    std::unique_ptr<int, decltype(&free)> lb(sikvo_bundle_get_list(back, "xlist", &err), &free);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(std::vector<int>(lb.get(), lb.get() + 4), (std::vector<int>{3, 4, 2, 7}));
    sikvo_array *pb = sikvo_bundle_get_array(back, "period", &err);
    ASSERT_EQ(sikvo_array_get_length(pb), 3);
    EXPECT_STREQ((const char *) sikvo_array_get_data(pb, 1), "a & <b>");
    sikvo_array *bb = sikvo_bundle_get_array(back, "bundles", &err);
    EXPECT_STREQ(sikvo_bundle_get_creator(sikvo_array_get_bundle(bb, 0)), "innerpkg");
    EXPECT_EQ(err, 0);
    user_var *names = get_user_var_by_name("names");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(user_var_get_type(names), TYPE_STRINGS);
    EXPECT_STREQ((const char *) sikvo_array_get_data((sikvo_array *) user_var_get_value(names), 0), "kept");
}

// An array whose elements are not of its kind, and series or lists outside
// a bundle, are refused; the rest is restored.
TEST_F(UserVarsXml, ArraysWithForeignElementsAreRefused)
{
    // Type 26 holds strings, so the first array is good. The same content under type 27, without a
    // type or under 13 is refused, and so is a series outside a bundle. The last two show that one
    // bad member, a series short of a value or a list with a fraction, sinks its whole bundle.
    const char *xml =
        "<?xml version=\"1.0\"?>\n<sikvo-uservars>\n"
        "<array name=\"good\" type=\"26\"><string>a</string></array>\n"
        "<array name=\"wrongkind\" type=\"27\"><string>a</string></array>\n"
        "<array name=\"notype\"><string>a</string></array>\n"
        "<array name=\"badtype\" type=\"13\"><matrix rows=\"0\" cols=\"0\"><values count=\"0\"></values></matrix></array>\n"
        "<series name=\"loose\"><values count=\"1\">1</values></series>\n"
        "<bundle name=\"shortseries\"><series key=\"s\"><values count=\"3\">1 2</values></series></bundle>\n"
        "<bundle name=\"badlist\"><list key=\"l\"><values count=\"1\">1.5</values></list></bundle>\n"
        "</sikvo-uservars>\n";
    ASSERT_TRUE(g_file_set_contents(file().c_str(), xml, -1, nullptr));
    EXPECT_NE(deserialize_user_vars(dir.c_str()), 0);
    // Six of the seven entries are bad. The good one comes first and must still be there.
    EXPECT_NE(strstr(sikvo_errmsg_get(), "6 variable(s)"), nullptr) << sikvo_errmsg_get();
    EXPECT_NE(get_user_var_by_name("good"), nullptr);
    for (const char *name : {"wrongkind", "notype", "badtype", "loose", "shortseries", "badlist"}) {
        EXPECT_EQ(get_user_var_by_name(name), nullptr) << name;
    }
}

// ---- VARs ----

using mt::Var;

class VarXml : public ::testing::Test {
protected:
    mt::Dset d = mt::load_quarterly("models/var.txt");
    // Fits a VAR with two lags of the named series. Series after a semicolon are exogenous.
    Var estimate(const char *vars, sikvo_opt opt)
    {
        std::vector<int> l = mt::list_of(d.get(), vars);
        int err = 0;
        Var v(sikvo_VAR(2, nullptr, l.data(), d.get(), opt | OPT_Q, nullptr, &err));
        // This can only record a failure, as the function returns a value. Callers therefore
        // assert that the result is not null before using it.
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }
    std::string xml_of(const VAR_model *v)
    {
        mt::Prn prn = mt::buffer_prn();
        EXPECT_EQ(sikvo_VAR_serialize(v, 1, prn.get()), 0);
        return sikvo_print_get_buffer(prn.get());
    }
    // Works like the function of the same name for models, but reads against the fixture's data
    // and returns an owning pointer, empty on failure.
    Var rebuild(const std::string &xml, int *err)
    {
        xmlDocPtr doc = nullptr;
        xmlNodePtr node = nullptr;
        *err = sikvo_xml_read_buffer(xml.c_str(), "sikvo-VAR", &doc, &node);
        if (*err) return nullptr;
        Var v(sikvo_VAR_from_XML(node, doc, d.get(), err));
        xmlFreeDoc(doc);
        return v;
    }
    // Impulse responses and variance decompositions are worked out over 8 periods, so two equal
    // texts also mean that the matrices behind them were restored.
    std::string printed(const VAR_model *v)
    {
        mt::Prn prn = mt::buffer_prn();
        sikvo_VAR_print(v, d.get(), OPT_NONE, prn.get());
        sikvo_VAR_print_all_impulse_responses(v, d.get(), 8, prn.get());
        sikvo_VAR_print_all_fcast_decomps(v, d.get(), 8, prn.get());
        return sikvo_print_get_buffer(prn.get());
    }
};

TEST_F(VarXml, ReopenedVarPrintsAndRespondsTheSame)
{
    // with an exogenous series, a trend and a chosen ordering
    Var v = estimate("y1 y2 ; y3", OPT_T);
    ASSERT_TRUE(v);
    v->name = sikvo_strdup("VAR <1> & two");
    // Row 0 holds 1 and row 1 holds 0, which swaps the two equations. A reader that dropped the
    // ordering would give different responses. The matrix is handed to the VAR and not freed here.
    sikvo_matrix *ord = sikvo_matrix_alloc(2, 1);
    ord->val[0] = 1;
    ord->val[1] = 0;
    ASSERT_EQ(sikvo_VAR_set_ordering(v.get(), ord), 0);

    int err = 0;
    Var back = rebuild(xml_of(v.get()), &err);
    ASSERT_TRUE(back) << sikvo_errmsg_get();
    EXPECT_STREQ(back->name, v->name);
    EXPECT_EQ(printed(back.get()), printed(v.get()));
    EXPECT_EQ(back->ll, v->ll);
    ASSERT_NE(back->xlist, nullptr);
    // Element 0 is the count, so this compares the first exogenous series.
    EXPECT_EQ(back->xlist[1], v->xlist[1]);
    // saved again it is the same file
    EXPECT_EQ(xml_of(back.get()), xml_of(v.get()));
}

TEST_F(VarXml, DamagedVarFilesAreRefused)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    const std::string good = xml_of(v.get());
    auto replace = [&](const std::string &from, const std::string &to) { return replaced(good, from, to); };
    auto cut = [&](const std::string &from, const std::string &to) { return cut_out(good, from, to); };
    // Three series with two lags and a constant make 3 * 2 + 1 = 7 coefficients per equation, the
    // number of rows in B. The rows claim another size, remove a part or point outside the data.
    // The ordering 0 0 1 has the right shape but names equation 0 twice and equation 2 not at all.
    const struct {
        const char *what;
        std::string xml;
    } cases[] = {
        {"series not in the data", replace("<ylist count=\"4\">3 1 2 ", "<ylist count=\"4\">3 1 99 ")},
        {"more equations claimed", replace(" neqns=\"3\"", " neqns=\"4\"")},
        {"an equation missing", cut("<sikvo-model ", "</sikvo-model>\n")},
        {"coefficient matrix of the wrong size", replace("<B rows=\"7\"", "<B rows=\"6\"")},
        {"coefficients that do not match the lists", replace(" ncoeff=\"7\"", " ncoeff=\"8\"")},
        {"sample end past the data", replace(" t2=\"", " t2=\"9")},
        {"data of another length", replace(" full_n=\"", " full_n=\"9")},
        {"residuals cut short", cut("<E ", "</E>\n")},
        {"ordering that is no permutation",
         replace("<equations>", "<ord rows=\"3\" cols=\"1\">\n<values count=\"3\">0 0 1</values>\n</ord>\n<equations>")},
        {"huge matrix", replace("<S rows=\"3\" cols=\"3\">", "<S rows=\"100000\" cols=\"100000\">")},
    };
    for (const auto &c : cases) {
        int err = 0;
        Var back = rebuild(c.xml, &err);
        EXPECT_FALSE(back) << c.what;
        EXPECT_NE(err, 0) << c.what;
    }
}

// A VECM comes back with its cointegration results, with restricted and
// unrestricted terms alike.
class VecmXml : public VarXml {
protected:
    void SetUp() override
    {
        // Replaces the data that VarXml loaded, so the inherited helpers now work on this table.
        d = mt::load_table("models/vecm.txt");
        VarXml::SetUp();
        // The count before the addition is the index of the new series.
        const int one = d->v;
        ASSERT_EQ(dataset_add_series(d.get(), 1), 0);
        g_strlcpy(d->varname[one], "one", VNAMELEN);
        // A column of ones lets a test pass a constant as an ordinary series instead of through an
        // option.
        for (int t = 0; t < d->n; t++) d->Z[one][t] = 1.0;
    }
    // Like estimate, but with the lag order and the cointegration rank chosen by the caller.
    Var vecm(const char *vars, int order, int rank, sikvo_opt opt)
    {
        std::vector<int> l = mt::list_of(d.get(), vars);
        int err = 0;
        Var v(sikvo_VECM(order, rank, l.data(), d.get(), opt | OPT_Q, nullptr, &err));
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }
};

TEST_F(VecmXml, ReopenedVecmPrintsAndRespondsTheSame)
{
    // The cases vary the rank, the deterministic terms and the kind of extra series. In the
    // second, "one" stands after two semicolons, which makes it restricted, while y3 in the third
    // is unrestricted.
    const struct {
        const char *vars;
        int order, rank;
        sikvo_opt opt;
    } cases[] = {
        {"y1 y2 y3", 3, 2, OPT_T},
        {"y1 y2 y3 ; ; one", 2, 1, OPT_N | OPT_D},
        {"y1 y2 ; y3", 2, 1, OPT_A},
    };
    for (const auto &c : cases) {
        Var v = vecm(c.vars, c.order, c.rank, c.opt);
        ASSERT_TRUE(v) << c.vars;
        int err = 0;
        Var back = rebuild(xml_of(v.get()), &err);
        ASSERT_TRUE(back) << c.vars << ": " << sikvo_errmsg_get();
        EXPECT_EQ(back->ci, VECM) << c.vars;
        // a restricted series counts among those the VECM uses
        if (back->rlist != nullptr) {
            // "one" was added last and so has the highest index. A search that skipped rlist would
            // return a smaller number.
            EXPECT_EQ(sikvo_VAR_get_highest_variable(back.get()), back->rlist[1]);
        }
        EXPECT_EQ(printed(back.get()), printed(v.get())) << c.vars;
        // Asked for directly, the responses are compared bit for bit, which printed text cannot
        // show.
        sikvo_matrix *irf = sikvo_VAR_get_impulse_response(back.get(), 1, 0, 12, &err);
        sikvo_matrix *want = sikvo_VAR_get_impulse_response(v.get(), 1, 0, 12, &err);
        ASSERT_TRUE(irf && want) << c.vars;
        for (int i = 0; i < 12; i++) EXPECT_EQ(irf->val[i], want->val[i]) << c.vars;
        sikvo_matrix_free(irf);
        sikvo_matrix_free(want);
        // The error-correction term is computed from the data and the restored relations. Both
        // arrays are the caller's to free.
        double *ec = sikvo_VECM_get_EC(back.get(), 0, d.get(), &err);
        double *ec0 = sikvo_VECM_get_EC(v.get(), 0, d.get(), &err);
        ASSERT_TRUE(ec && ec0) << c.vars;
        EXPECT_EQ(ec[20], ec0[20]) << c.vars;
        free(ec);
        free(ec0);
        // Saving the copy again must give the same text, so nothing drifts over repeated saves.
        EXPECT_EQ(xml_of(back.get()), xml_of(v.get())) << c.vars;
    }
}

TEST_F(VecmXml, DamagedVecmFilesAreRefused)
{
    Var v = vecm("y1 y2 y3", 2, 2, OPT_T);
    ASSERT_TRUE(v);
    const std::string good = xml_of(v.get());
    auto replace = [&](const std::string &from, const std::string &to) { return replaced(good, from, to); };
    // The good model has rank 2 and three equations, so Alpha and Beta are 3 x 2. Rank 1 is
    // possible in itself but contradicts those matrices. Turning 3 x 2 into 2 x 3 leaves six
    // values, so a check of the count alone would miss it.
    const struct {
        const char *what;
        std::string xml;
    } cases[] = {
        {"rank zero", replace(" rank=\"2\"", " rank=\"0\"")},
        {"rank above the equations", replace(" rank=\"2\"", " rank=\"4\"")},
        {"rank that does not fit the matrices", replace(" rank=\"2\"", " rank=\"1\"")},
        {"beta of the wrong shape", replace("<Beta rows=\"3\" cols=\"2\">", "<Beta rows=\"2\" cols=\"3\">")},
        {"alpha of the wrong shape", replace("<Alpha rows=\"3\" cols=\"2\">", "<Alpha rows=\"2\" cols=\"3\">")},
        {"case that does not fit the relations", replace(" jcase=\"5\"", " jcase=\"2\"")},
        {"results missing", cut_out(good, "<johansen ", "</johansen>\n")},
        {"results in a plain VAR", replace("ci=\"vecm\"", "ci=\"var\"")},
    };
    for (const auto &c : cases) {
        int err = 0;
        Var back = rebuild(c.xml, &err);
        EXPECT_FALSE(back) << c.what;
        EXPECT_NE(err, 0) << c.what;
    }
}

// ---- user functions ----

struct FunctionsXml : script_fixture {
    std::string file() const { return std::string(test_home_dir()) + "/functions.xml"; }
    void TearDown() override
    {
        // The file goes first, while the fixture is still up. It may already be gone, and the
        // result of g_remove is not looked at.
        g_remove(file().c_str());
        script_fixture::TearDown();
    }
};

TEST_F(FunctionsXml, FunctionsComeBackAndRunNothingWhenRead)
{
    std::string out;
    // The first function has markup characters inside its code, which must be escaped in the file
    // and run unchanged later.
    ASSERT_EQ(run("function scalar twice (scalar x)\n"
                  "  printf \"<twice & more>\\n\"\n"
                  "  return 2*x\n"
                  "end function\n"
                  "function void hello (string who, matrix m)\n"
                  "  printf \"hello %s %d\\n\", who, rows(m)\n"
                  "end function\n", out), 0) << sikvo_errmsg_get();
    ASSERT_EQ(write_loaded_functions_file(file().c_str(), 0), 0) << sikvo_errmsg_get();
    // With the table empty, the two functions counted below can only come from the file.
    sikvo_functions_cleanup();
    ASSERT_EQ(n_user_functions(), 0);

    // The buffer is emptied so that the check after reading would catch anything a function body
    // printed while being loaded.
    sikvo_print_reset_buffer(prn);
    ASSERT_EQ(read_session_functions_file(file().c_str()), 0) << sikvo_errmsg_get();
    EXPECT_EQ(n_user_functions(), 2);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "");
    ASSERT_EQ(run("scalar r = twice(4)\nhello(\"you\", I(3))\n", out), 0) << sikvo_errmsg_get();
    // twice prints its line while r is being computed, and hello follows with the 3 rows of I(3).
    // r itself is 2 * 4 = 8.
    EXPECT_EQ(out, "<twice & more>\nhello you 3\n");
    int err = 0;
    EXPECT_EQ(sikvo_scalar_get_value("r", &err), 8);

    // with no functions left, saving again leaves no file behind
    sikvo_functions_cleanup();
    ASSERT_EQ(write_loaded_functions_file(file().c_str(), 0), 0);
    EXPECT_FALSE(g_file_test(file().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(FunctionsXml, BadEntriesAreRefusedAndTheRestIsRestored)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<sikvo-functions>\n";
    const std::string good = "<function name=\"good\" type=\"scalar\"><param name=\"x\" type=\"scalar\"/>"
                             "<code>return x + 1</code></function>\n";
    // Each row is one bad entry. The two with code matter most: an "end function" inside the body
    // would leave the printf after it outside any definition, where it would run on reading.
    const struct {
        const char *what;
        std::string entry;
    } cases[] = {
        {"name with a path", "<function name=\"../x\" type=\"scalar\"><code>return 1</code></function>\n"},
        {"unknown type", "<function name=\"f\" type=\"shell\"><code>return 1</code></function>\n"},
        {"parameter without a name", "<function name=\"f\" type=\"void\"><param type=\"scalar\"/>"
                                     "<code></code></function>\n"},
        {"code that ends the definition early",
         "<function name=\"f\" type=\"void\"><code>end function\nprintf \"outside\"</code></function>\n"},
        {"code that opens another definition",
         "<function name=\"f\" type=\"void\"><code>function void g ()</code></function>\n"},
    };
    for (const auto &c : cases) {
        sikvo_functions_cleanup();
        // The bad entry comes before the good one, so the reader has to carry on after refusing
        // it.
        std::string xml = head + c.entry + good + "</sikvo-functions>\n";
        ASSERT_TRUE(g_file_set_contents(file().c_str(), xml.c_str(), -1, nullptr));
        sikvo_print_reset_buffer(prn);
        EXPECT_NE(read_session_functions_file(file().c_str()), 0) << c.what;
        EXPECT_NE(strstr(sikvo_errmsg_get(), "1 function(s)"), nullptr) << c.what << ": " << sikvo_errmsg_get();
        EXPECT_EQ(n_user_functions(), 1) << c.what;
        EXPECT_NE(get_user_function_by_name("good"), nullptr) << c.what;
        EXPECT_EQ(get_user_function_by_name("f"), nullptr) << c.what;
        // An empty buffer shows that no code ran during reading, least of all the printf placed
        // after "end function".
        EXPECT_STREQ(sikvo_print_get_buffer(prn), "") << c.what;
    }
}

} // namespace
